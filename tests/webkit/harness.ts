// Harness for journeys in the product's own web view: a private X server, a home folder of its
// own, WebKitWebDriver, and a WebDriver session that starts the host's test build
// (TALVENOR_TEST_HOST, else build/host/tests/talvenor-test-host). The test build sends every
// outside request to a proxy that does not exist, so nothing here reaches the network.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { driverReady, Session } from './webdriver.ts';

export const TEST_HOST = path.resolve(process.env['TALVENOR_TEST_HOST'] ?? 'build/host/tests/talvenor-test-host');

export interface HostRun {
  session: Session;
  /** Where the test build saves downloads. */
  downloads: string;
  /** Scratch folder for the test's own files (GPX fixtures to choose, reports). */
  scratch: string;
  /** The run's home folder (its data, configuration and cache folders below it). */
  home: string;
  /** The environment the test build runs in (its display, home, session bus), for a second start. */
  env: NodeJS.ProcessEnv;
  close(): Promise<void>;
}

export interface StartOptions {
  /** Extra arguments for the test build, e.g. ["--report", FILE]; they may name scratch files. */
  args?: readonly string[] | ((scratch: string) => Promise<readonly string[]>);
  /** The home folder of an earlier run to start in again (kept when this run closes). */
  home?: string;
  /** Runs the test build on a session bus of its own, so that a second start finds the first. */
  sessionBus?: boolean;
}

/** Starts a private session bus; resolves with its address. */
async function startSessionBus(): Promise<{ address: string; process: ChildProcess }> {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise<string>((resolve, reject) => {
    let text = '';
    bus.stdout!.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve(text.trim());
    });
    bus.on('exit', (code) => reject(new Error(`dbus-daemon ended (${code}); is the dbus-daemon package installed?`)));
  });
  return { address, process: bus };
}

/** Starts Xvfb on a free display; resolves with the display name once it accepts clients. */
export async function startXvfb(): Promise<{ display: string; process: ChildProcess }> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise<string>((resolve, reject) => {
    let text = '';
    const pipe = xvfb.stdio[3]!;
    pipe.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}); is the xvfb package installed?`)));
  });
  return { display, process: xvfb };
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

function stop(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once('exit', () => resolve());
    child.kill('SIGTERM');
  });
}

/** Starts the test build under WebDriver and waits until its page is ready. */
export async function startHost(options: StartOptions = {}): Promise<HostRun> {
  const home = options.home ?? (await mkdtemp(path.join(tmpdir(), 'talvenor-webkit-')));
  const downloads = path.join(home, 'downloads');
  const scratch = path.join(home, 'scratch');
  await mkdir(downloads, { recursive: true });
  await mkdir(scratch, { recursive: true });
  const xvfb = await startXvfb();
  const bus = options.sessionBus ? await startSessionBus() : undefined;
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    DISPLAY: xvfb.display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    GIO_USE_VFS: 'local',
    GTK_USE_PORTAL: '0',
    // Xvfb has no graphics device: WebKit's DMA-BUF renderer then draws no frames at all (no
    // animation frame ever fires); its shared-memory renderer works there.
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
  };
  delete env['WAYLAND_DISPLAY'];
  // Without a bus of its own the test build runs alone, whatever bus the test run has.
  if (bus) {
    env['DBUS_SESSION_BUS_ADDRESS'] = bus.address;
    // Nothing here needs the accessibility bus that the toolkit would start on it.
    env['NO_AT_BRIDGE'] = '1';
  } else {
    delete env['DBUS_SESSION_BUS_ADDRESS'];
  }
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  const driverUrl = `http://127.0.0.1:${port}`;
  const cleanUp = async (session?: Session) => {
    await session?.close().catch(() => {});
    await stop(driver);
    await stop(xvfb.process);
    if (bus) await stop(bus.process);
    if (!options.home) await rm(home, { recursive: true, force: true });
  };
  let session: Session | undefined;
  try {
    const deadline = Date.now() + 20_000;
    while (!(await driverReady(driverUrl))) {
      if (Date.now() > deadline || driver.exitCode !== null) throw new Error('WebKitWebDriver did not start');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const args = typeof options.args === 'function' ? await options.args(scratch) : (options.args ?? []);
    session = await Session.create(driverUrl, TEST_HOST, ['--downloads', downloads, ...args]);
    await session.waitFor("return document.documentElement.dataset.ready === 'true'", 60_000);
    const started = session;
    return { session: started, downloads, scratch, home, env, close: () => cleanUp(started) };
  } catch (error) {
    await cleanUp(session);
    throw error;
  }
}
