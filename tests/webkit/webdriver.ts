// A small W3C WebDriver client over fetch: the commands the journeys in the real web view need
// (sessions, elements, clicks, typing, scripts, screenshots). WebKitWebDriver speaks the
// standard protocol; errors come back as { value: { error, message } }.

/** The key that WebDriver reads as "the element" in script arguments and results. */
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export interface ElementRef {
  [ELEMENT_KEY]: string;
}

export class WebDriverError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(`${code}: ${message}`);
  }
}

async function send(method: 'GET' | 'POST' | 'DELETE', url: string, body?: unknown): Promise<unknown> {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
  const answer = (await response.json()) as { value: unknown };
  const value = answer.value as { error?: string; message?: string } | null;
  if (!response.ok || (value && typeof value === 'object' && 'error' in value && value.error)) {
    throw new WebDriverError(value?.error ?? String(response.status), value?.message ?? '');
  }
  return answer.value;
}

/** WebDriver's codes of keys that have no character. */
export const KEY = { control: '\uE009', shift: '\uE008', escape: '\uE00C', delete: '\uE017', f1: '\uE031', f11: '\uE03B' } as const;

export class Session {
  private constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  /** Starts a session: the driver launches `binary` with `args` and drives its web view. */
  static async create(driverUrl: string, binary: string, args: readonly string[]): Promise<Session> {
    const value = (await send('POST', `${driverUrl}/session`, {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    })) as { sessionId: string };
    return new Session(driverUrl, value.sessionId);
  }

  private command(method: 'GET' | 'POST' | 'DELETE', path: string, body?: unknown): Promise<unknown> {
    return send(method, `${this.base}/session/${this.id}${path}`, body ?? (method === 'POST' ? {} : undefined));
  }

  async find(css: string): Promise<ElementRef> {
    return (await this.command('POST', '/element', { using: 'css selector', value: css })) as ElementRef;
  }

  async click(css: string): Promise<void> {
    const element = await this.find(css);
    await this.command('POST', `/element/${element[ELEMENT_KEY]}/click`);
  }

  /** Types into an element; for a file input, `text` is the files' paths, one per line. */
  async sendKeys(css: string, text: string): Promise<void> {
    const element = await this.find(css);
    await this.command('POST', `/element/${element[ELEMENT_KEY]}/value`, { text });
  }

  /**
   * Presses a chord on the focused page: each key down in order, then up in reverse. Keys are
   * characters or WebDriver's key codes (KEY.control, KEY.f1, ...).
   */
  async press(...keys: string[]): Promise<void> {
    const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))];
    await this.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  /** Empties a field (which fires its change event). */
  async clear(css: string): Promise<void> {
    const element = await this.find(css);
    await this.command('POST', `/element/${element[ELEMENT_KEY]}/clear`);
  }

  async text(css: string): Promise<string> {
    const element = await this.find(css);
    return (await this.command('GET', `/element/${element[ELEMENT_KEY]}/text`)) as string;
  }

  /** Runs a function body in the page and returns its (awaited) result. */
  async execute<T>(body: string, ...args: unknown[]): Promise<T> {
    return (await this.command('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1)).then(done, (e) => done({ __error: String(e) }));`,
      args,
    })) as T;
  }

  /** Polls `condition` (a function body returning a truthy value) until it holds. */
  async waitFor<T>(condition: string, timeoutMs = 20_000): Promise<T> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.execute<T>(condition);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${condition}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  async title(): Promise<string> {
    return (await this.command('GET', '/title')) as string;
  }

  /** The web view's picture as PNG bytes. */
  async screenshot(): Promise<Buffer> {
    return this.whileDrawing(async () => Buffer.from((await this.command('GET', '/screenshot')) as string, 'base64'));
  }

  /** The picture of one element as PNG bytes. */
  async elementScreenshot(css: string): Promise<Buffer> {
    const element = await this.find(css);
    return this.whileDrawing(async () =>
      Buffer.from((await this.command('GET', `/element/${element[ELEMENT_KEY]}/screenshot`)) as string, 'base64'),
    );
  }

  // WebKit takes a picture with the next frame it draws, and a page that has nothing to animate on
  // a display without a compositor draws none: an invisible pixel changes until the picture is in.
  private async whileDrawing<T>(take: () => Promise<T>): Promise<T> {
    await this.execute(`const dot = document.createElement('div');
      dot.id = 'webdriver-frame-dot';
      dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:.01;pointer-events:none';
      document.body.append(dot);
      dot.dataset.timer = String(setInterval(() => (dot.style.opacity = dot.style.opacity === '0.01' ? '0.02' : '0.01'), 50));`);
    try {
      return await take();
    } finally {
      await this.execute(`const dot = document.getElementById('webdriver-frame-dot');
        clearInterval(Number(dot.dataset.timer));
        dot.remove();`);
    }
  }

  async close(): Promise<void> {
    await this.command('DELETE', '');
  }
}

export async function driverReady(driverUrl: string): Promise<boolean> {
  try {
    const value = (await send('GET', `${driverUrl}/status`)) as { ready?: boolean };
    return value.ready === true;
  } catch {
    return false;
  }
}
