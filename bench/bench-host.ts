// The application's start and memory in its real window (prints figures, asserts nothing). The
// host's test build runs under WebKitWebDriver on a private X server, as the journeys do:
//  - start: from the process's start to the window's first frame (the theme's background), to
//    the page shown laid out, and to the page ready (its track engine loaded);
//  - resident memory of the host's three processes (the window's, the web view's and the
//    network process), idle after the start and after the first 50 rides of the corpus were
//    chosen in the file input. RSS counts shared libraries once per process; PSS shares them out.
//
//   node --import tsx bench/bench-host.ts CORPUS_DIR   (TALVENOR_TEST_HOST: the host's test build)
import { readFile, readlink } from 'node:fs/promises';
import path from 'node:path';
import { corpusNames } from './corpus-page.ts';
import { descendants } from './processes.ts';
import { startHost } from '../tests/webkit/harness.ts';

const RIDES = 50;
const SETTLE_MS = 5000;

const corpus = path.resolve(process.argv[2] ?? 'build/bench/corpus');
const rides = (await corpusNames(corpus)).slice(0, RIDES).map((name) => path.join(corpus, name));

interface ProcessMemory {
  pid: number;
  name: string;
  rssKb: number;
  pssKb: number;
}

async function memoryOf(pid: number): Promise<ProcessMemory> {
  const field = (text: string, name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
  const name = path.basename(await readlink(`/proc/${pid}/exe`).catch(() => String(pid)));
  return { pid, name, rssKb: field(status, 'VmRSS'), pssKb: field(rollup, 'Pss') };
}

// The host and the processes it started (web process, network process), each once.
async function hostMemory(hostPid: number): Promise<ProcessMemory[]> {
  const pids = [hostPid, ...(await descendants(hostPid)).map((p) => p.pid)];
  return Promise.all(pids.map(memoryOf));
}

function printMemory(label: string, processes: ProcessMemory[]): void {
  const mb = (kb: number) => (kb / 1024).toFixed(0).padStart(5);
  console.log(`\nresident memory, ${label}:`);
  for (const p of processes) console.log(`  ${p.name.padEnd(22)} RSS ${mb(p.rssKb)} MB   PSS ${mb(p.pssKb)} MB`);
  const rss = processes.reduce((sum, p) => sum + p.rssKb, 0);
  const pss = processes.reduce((sum, p) => sum + p.pssKb, 0);
  console.log(`  ${'all processes'.padEnd(22)} RSS ${mb(rss)} MB   PSS ${mb(pss)} MB`);
}

const settle = () => new Promise((resolve) => setTimeout(resolve, SETTLE_MS));

const reportFile = path.join(process.env['TMPDIR'] ?? '/tmp', `talvenor-bench-host-${process.pid}.txt`);
const run = await startHost({ args: ['--report', reportFile] });
try {
  const report = Object.fromEntries(
    (await readFile(reportFile, 'utf8'))
      .trim()
      .split('\n')
      .map((line) => line.split(' ') as [string, string]),
  );
  console.log('start, from the process starting (ms):');
  console.log(`  first frame (theme background)  ${report['first-paint']}`);
  console.log(`  page shown, laid out            ${report['page-shown']}`);
  console.log(`  page ready (engine loaded)      ${report['ready']}`);

  const hostPid = Number(report['pid']);
  await settle();
  printMemory('idle after the start', await hostMemory(hostPid));

  const { session } = run;
  const started = Date.now();
  await session.sendKeys('#file-input', rides.join('\n'));
  await session.waitFor(`return document.getElementById('stat-files').textContent === '${rides.length}'`, 600_000);
  console.log(`\n${rides.length} rides chosen in the file input and listed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  await settle();
  printMemory(`idle after loading ${rides.length} rides`, await hostMemory(hostPid));
} finally {
  await run.close();
  await import('node:fs/promises').then((fs) => fs.rm(reportFile, { force: true }));
}
