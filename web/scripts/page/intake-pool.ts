// A pool of intake workers, one document at a time each, so that unpacking and reading run on
// the machine's other cores while the page keeps answering. A worker whose engine fails is
// replaced by a fresh one, as is one whose engine has grown large (its memory goes back).
// WorkerRequest and WorkerReply are the whole protocol with intake-worker.ts; the README's layout
// follows a file from intake through here to the library and the map.
import workerSource from 'talvenor-intake-worker';
import type { DocumentJob } from '../core/intake-files';
import type { DocumentReader, ReadOutcome } from './intake-read';

export type WorkerRequest = { kind: 'start'; wasmBinary: ArrayBuffer } | { kind: 'read'; id: number; job: DocumentJob };

export type WorkerReply =
  | { kind: 'ready' }
  | { kind: 'start-failed'; message: string }
  | { kind: 'read'; id: number; outcome: ReadOutcome; memory: number }
  | { kind: 'engine-failed'; id: number; message: string };

// An engine that has grown past this for one document is not kept for the next.
const RECYCLE_BYTES = 256 * 1024 * 1024;
const MAX_WORKERS = 4;

// The part of the host's bridge object (injected by the host) that tells the processors.
interface HostSystem {
  readonly system: { processors(): Promise<unknown> };
}

// The processors the page may use. In the application the host tells them: the web view rounds
// navigator.hardwareConcurrency up (4 on two processors), and workers beyond the processors made
// an intake slower, each warming its own engine while competing for the same cores.
async function processorCount(): Promise<number> {
  const bridge = (window as { talvenor?: Partial<HostSystem> }).talvenor;
  const told = await bridge?.system?.processors().catch(() => undefined);
  return typeof told === 'number' && told >= 1 ? told : navigator.hardwareConcurrency || 2;
}

export class WorkerPool implements DocumentReader {
  private readonly idle: Worker[] = [];
  private readonly waiting: ((worker: Worker | undefined) => void)[] = [];
  private live = 0;
  private nextId = 1;

  private constructor(
    private readonly url: string,
    private readonly wasm: ArrayBuffer,
    readonly parallel: number,
  ) {}

  // Starts one worker to prove that workers run here; rejects when they cannot.
  static async start(wasmUrl: string): Promise<WorkerPool> {
    const response = await fetch(wasmUrl);
    if (!response.ok) throw new Error(`the engine could not be fetched (${response.status})`);
    const url = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
    const size = Math.max(1, Math.min(MAX_WORKERS, await processorCount()));
    const pool = new WorkerPool(url, await response.arrayBuffer(), size);
    pool.release(await pool.spawn());
    return pool;
  }

  async read(job: DocumentJob): Promise<ReadOutcome> {
    const failed: ReadOutcome = { ok: false, failure: { name: job.label, reason: 'engine-failed' } };
    let worker: Worker | undefined;
    try {
      worker = await this.take();
    } catch {
      return failed;
    }
    const id = this.nextId++;
    return new Promise((resolve) => {
      const finish = (outcome: ReadOutcome, keep: boolean) => {
        worker.onmessage = null;
        worker.onerror = null;
        if (keep) this.release(worker);
        else this.retire(worker);
        resolve(outcome);
      };
      worker.onmessage = (event: MessageEvent<WorkerReply>) => {
        const reply = event.data;
        if (reply.kind === 'read' && reply.id === id) finish(reply.outcome, reply.memory < RECYCLE_BYTES);
        else if (reply.kind === 'engine-failed' && reply.id === id) finish(failed, false);
      };
      worker.onerror = (event) => {
        event.preventDefault();
        finish(failed, false);
      };
      worker.postMessage({ kind: 'read', id, job } satisfies WorkerRequest);
    });
  }

  private spawn(): Promise<Worker> {
    this.live++;
    return new Promise((resolve, reject) => {
      let worker: Worker;
      const fail = (message: string) => {
        this.retire(worker);
        reject(new Error(message));
      };
      try {
        worker = new Worker(this.url);
      } catch (error) {
        this.live--;
        reject(error instanceof Error ? error : new Error(String(error)));
        return;
      }
      worker.onmessage = (event: MessageEvent<WorkerReply>) => {
        if (event.data.kind === 'ready') resolve(worker);
        else if (event.data.kind === 'start-failed') fail(event.data.message);
      };
      worker.onerror = (event) => {
        event.preventDefault();
        fail(event.message || 'the worker could not start');
      };
      worker.postMessage({ kind: 'start', wasmBinary: this.wasm } satisfies WorkerRequest);
    });
  }

  // An idle worker, a new one while the pool is not full, or the next one to come free.
  private take(): Promise<Worker> {
    const worker = this.idle.pop();
    if (worker) return Promise.resolve(worker);
    if (this.live < this.parallel) return this.spawn();
    return new Promise((resolve, reject) => {
      this.waiting.push((next) => (next ? resolve(next) : this.take().then(resolve, reject)));
    });
  }

  private release(worker: Worker): void {
    const next = this.waiting.shift();
    if (next) next(worker);
    else this.idle.push(worker);
  }

  // Ends the worker; whoever waits gets a new one in its place.
  private retire(worker: Worker): void {
    worker.terminate();
    this.live--;
    this.waiting.shift()?.(undefined);
  }
}
