// End-to-end harness: serves the built page (TALVENOR_PAGE_DIR, else build/page) over loopback
// HTTP, opens it in Debian's Chromium through playwright-core with a fresh profile, and answers
// every request that would leave the machine with local fixtures, so that no test reaches the
// network. Each openPage() gets its own server, browser and profile; close() removes them.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium, type BrowserContext, type Locator, type Page, type Request, type Route } from 'playwright-core';

export const PAGE_DIR = path.resolve(process.env['TALVENOR_PAGE_DIR'] ?? 'build/page');

const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
  '--disable-quic',
  // Second line of defence behind the routing below: no host name but loopback resolves.
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
];

const MEDIA_TYPES: Readonly<Record<string, string>> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
  '.zip': 'application/zip',
  '.gpx': 'application/gpx+xml',
};

/** A 1 × 1 grey PNG, the answer to every map tile and outside picture. */
export const GREY_TILE_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNoAAAAggCBd81ytgAAAABJRU5ErkJggg==',
  'base64',
);

/** Answers one outside request; `match` is tested against the request's full address. */
export interface OutsideFixture {
  match: RegExp;
  handle: (route: Route, request: Request) => Promise<void>;
}

export interface OpenPageOptions {
  width?: number;
  height?: number;
  /** Path of the page on the local server. */
  path?: string;
  /** Fixtures tried in order before the default answers (grey tile, empty Overpass JSON, 404). */
  outside?: readonly OutsideFixture[];
  /** Permissions granted to the page's origin, e.g. "clipboard-read". */
  permissions?: readonly string[];
  /** The browser's time zone, e.g. "Europe/Berlin" (the machine's own when absent). */
  timezoneId?: string;
  /** Runs after the page exists and before it loads, e.g. to install a fake clock. */
  beforeLoad?: (page: Page) => Promise<void>;
}

export interface PageSession {
  page: Page;
  context: BrowserContext;
  /** Address of the local server, e.g. "http://127.0.0.1:40123". */
  origin: string;
  /** Uncaught exceptions and console errors of the page, in order. */
  errors: string[];
  /** Every request that was meant for somewhere other than the local server. */
  outsideRequests: string[];
  close(): Promise<void>;
}

function mediaType(file: string): string {
  return MEDIA_TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream';
}

async function servePageDir(): Promise<{ server: Server; origin: string }> {
  const server = createServer((request, response) => {
    void (async () => {
      try {
        const address = new URL(request.url ?? '/', 'http://127.0.0.1');
        let relative = decodeURIComponent(address.pathname);
        if (relative.endsWith('/')) relative += 'index.html';
        const file = path.join(PAGE_DIR, path.normalize(relative));
        if (!file.startsWith(PAGE_DIR + path.sep)) {
          response.writeHead(403).end();
          return;
        }
        const body = await readFile(file);
        response.writeHead(200, { 'content-type': mediaType(file), 'cache-control': 'no-store' });
        response.end(body);
      } catch {
        response.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
      }
    })();
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return { server, origin: `http://127.0.0.1:${port}` };
}

async function answerOutside(route: Route, request: Request): Promise<void> {
  const address = new URL(request.url());
  if (request.resourceType() === 'image' || /\.(png|jpe?g)$/i.test(address.pathname)) {
    await route.fulfill({ status: 200, contentType: 'image/png', body: GREY_TILE_PNG });
  } else if (/\/api\/interpreter$/.test(address.pathname)) {
    await route.fulfill({ status: 200, contentType: 'application/json', body: '{"version":0.6,"elements":[]}' });
  } else {
    await route.fulfill({ status: 404, contentType: 'application/json', body: '{}' });
  }
}

/** Opens the built page in a new Chromium with the given window size and waits for its start. */
export async function openPage(options: OpenPageOptions = {}): Promise<PageSession> {
  const { width = 1400, height = 900 } = options;
  const { server, origin } = await servePageDir();
  const profileDir = await mkdtemp(path.join(tmpdir(), 'talvenor-e2e-'));
  const cleanUp = async (context?: BrowserContext): Promise<void> => {
    await context?.close();
    await new Promise((resolve) => server.close(resolve));
    await rm(profileDir, { recursive: true, force: true });
  };

  let context: BrowserContext | undefined;
  try {
    context = await chromium.launchPersistentContext(profileDir, {
      executablePath: CHROMIUM,
      headless: true,
      args: CHROMIUM_ARGS,
      viewport: { width, height },
      ...(options.timezoneId ? { timezoneId: options.timezoneId } : {}),
    });
    if (options.permissions?.length) await context.grantPermissions([...options.permissions], { origin });

    const outsideRequests: string[] = [];
    await context.route('**/*', async (route, request) => {
      if (request.url().startsWith(`${origin}/`)) {
        await route.continue();
        return;
      }
      outsideRequests.push(request.url());
      const fixture = options.outside?.find((f) => f.match.test(request.url()));
      await (fixture ? fixture.handle(route, request) : answerOutside(route, request));
    });

    const page = context.pages()[0] ?? (await context.newPage());
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(`uncaught: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(`console: ${message.text()}`);
    });
    await options.beforeLoad?.(page);
    await page.goto(`${origin}${options.path ?? '/'}`);
    // main.ts marks the document once the engine has loaded (or failed to).
    await page.locator('html[data-ready]').waitFor({ state: 'attached' });
    // The start ends once the kept library has been read (the start screen waits for it).
    await page.evaluate(() => (window as { talvenorPage?: { store?: Promise<unknown> } }).talvenorPage?.store);

    const opened = context;
    return { page, context: opened, origin, errors, outsideRequests, close: () => cleanUp(opened) };
  } catch (error) {
    await cleanUp(context);
    throw error;
  }
}

/** Runs `action` and returns the name and bytes of the download it starts. */
export async function downloaded(page: Page, action: () => Promise<unknown>): Promise<{ name: string; bytes: Buffer }> {
  const [download] = await Promise.all([page.waitForEvent('download'), action()]);
  return { name: download.suggestedFilename(), bytes: await readFile((await download.path())!) };
}

/** The pixel size written in a PNG file's header. */
export function pngSize(bytes: Buffer): { width: number; height: number } {
  if (bytes.subarray(1, 4).toString('latin1') !== 'PNG') throw new Error('not a PNG file');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

/** The element's box relative to the workspace's top-left corner, with its right and bottom gaps. */
export async function boxInWorkspace(locator: Locator): Promise<{
  left: number;
  top: number;
  width: number;
  height: number;
  right: number;
  bottom: number;
}> {
  return locator.evaluate((element) => {
    const frame = document.getElementById('workspace')!.getBoundingClientRect();
    const box = element.getBoundingClientRect();
    return {
      left: box.left - frame.left,
      top: box.top - frame.top,
      width: box.width,
      height: box.height,
      right: frame.right - box.right,
      bottom: frame.bottom - box.bottom,
    };
  });
}

/** Waits until the element's running transitions and animations have finished. */
export async function settled(locator: Locator): Promise<void> {
  await locator.evaluate((element) =>
    Promise.all(element.getAnimations({ subtree: true }).map((animation) => animation.finished)),
  );
}

/**
 * Loads files through the file input and waits until the map has fitted itself to them and drawn
 * their lines: a view set before that fit would be replaced by it.
 */
export async function loadThroughInput(page: Page, files: Parameters<Page['setInputFiles']>[1]): Promise<void> {
  await page.locator('#file-input').setInputFiles(files);
  await page.evaluate(async () => {
    const { intake, mapView } = (window as any).talvenorPage;
    await intake.loadFiles([]);
    await mapView.linesDrawn();
  });
}
