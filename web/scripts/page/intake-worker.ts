// The intake worker: its own instance of the engine (from the module's bytes fetched by the page), which
// unpacks and reads the documents sent to it one at a time and sends back each Track's columns,
// transferred rather than copied. When the engine fails, the worker says so and closes: the page
// starts a fresh one. Bundled on its own and started from a Blob address.
import createTalvenorEngine from 'talvenor-engine';
import { engineFromModule, type Engine } from '../engine/engine';
import type { DocumentJob } from '../core/intake-files';
import { recordedChannels } from '../core/track';
import { readDocument } from './intake-read';
import type { WorkerReply, WorkerRequest } from './intake-pool';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null;
  postMessage(message: WorkerReply, transfer?: Transferable[]): void;
  close(): void;
};

let engine: Engine | undefined;
let memory: () => number = () => 0;

async function start(wasmBinary: ArrayBuffer): Promise<void> {
  const instance = await createTalvenorEngine({ wasmBinary });
  engine = engineFromModule(instance);
  memory = () => instance.HEAPU8.buffer.byteLength;
}

async function read(id: number, job: DocumentJob): Promise<void> {
  try {
    const outcome = await readDocument(engine!, job);
    if (!outcome.ok) {
      scope.postMessage({ kind: 'read', id, outcome, memory: memory() });
      return;
    }
    const { lat, lon, ele, time, segmentStarts } = outcome.track.points;
    const channels = recordedChannels(outcome.track.points).map(([, column]) => column.buffer);
    const lines = outcome.track.lines ? [outcome.track.lines.level.buffer, outcome.track.lines.runs.buffer] : [];
    scope.postMessage({ kind: 'read', id, outcome, memory: memory() }, [lat.buffer, lon.buffer, ele.buffer, time.buffer, segmentStarts.buffer, ...channels, ...lines]);
  } catch (error) {
    scope.postMessage({ kind: 'engine-failed', id, message: String(error) });
    scope.close();
  }
}

scope.onmessage = (event) => {
  const request = event.data;
  if (request.kind === 'start') {
    start(request.wasmBinary).then(
      () => scope.postMessage({ kind: 'ready' }),
      (error: unknown) => scope.postMessage({ kind: 'start-failed', message: String(error) }),
    );
  } else {
    void read(request.id, request.job);
  }
};
