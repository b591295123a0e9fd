// Files the application's host hands the page: dropped on the window (the web view gives the
// page a drag of files without its files, so the host takes the drop), given on the command
// line or by a second start of the application, folders chosen with "Load folder…". The host
// walks folders and tells the page how the walk goes (with "Stop"); each hand-over waits in the
// host as one batch until the page takes it, and each of its files is read once from the
// one-time address the host gives it. The batch then goes to intake with what the walk found
// besides: paths that could not be read, files passed over, how the walk ended. In a browser
// there is no host and none of this runs.
import { formatCount } from '../core/format';
import type { Failure } from '../core/intake-files';
import type { IntakeView } from './intake-view';
import { holdToast, type HeldToast } from './toast';

interface HandedBatch {
  files: { name: string; address: string; size: number }[];
  refused: { name: string; why: string }[];
  skipped: number;
  stopped: boolean;
  atLimit: boolean;
}

type HostMessage = { event: 'drag'; over: boolean } | { event: 'walking'; found: number; skipped: number } | { event: 'files' };

export interface HostFiles {
  take(): Promise<HandedBatch[]>;
  stop(): Promise<void>;
  chooseFolder(): Promise<boolean>;
  listen(listener: (message: HostMessage) => void): void;
}

// The host's side of it, where the page runs in the application's window.
export function hostFiles(): HostFiles | undefined {
  return (window as { talvenor?: { files?: HostFiles } }).talvenor?.files;
}

// Files read from the host at once, at most.
const READING_AT_ONCE = 4;

export class HandedFiles {
  private walking: HeldToast | undefined;
  // Batches are taken one after another, in the order the host made them.
  private taking: Promise<void> = Promise.resolve();

  constructor(
    private readonly host: HostFiles,
    private readonly intake: IntakeView,
  ) {
    host.listen((message) => this.heard(message));
    // Files given at start have waited for the page.
    this.takeWaiting();
  }

  chooseFolder(): Promise<boolean> {
    return this.host.chooseFolder();
  }

  private heard(message: HostMessage): void {
    if (message.event === 'drag') this.intake.setDragging(message.over);
    else if (message.event === 'walking') this.showWalk(message.found);
    else if (message.event === 'files') this.takeWaiting();
  }

  private showWalk(found: number): void {
    if (!this.walking) {
      const toast = holdToast('Looking for track files…');
      toast.offer({
        label: 'Stop',
        run: () => {
          toast.update('Stopping: keeping what was found…');
          void this.host.stop();
        },
      });
      this.walking = toast;
    } else if (found > 0) {
      this.walking.update(`Looking for track files: ${formatCount(found)} found…`);
    }
  }

  private takeWaiting(): void {
    this.taking = this.taking.then(async () => {
      this.walking?.close();
      this.walking = undefined;
      const batches = await this.host.take().catch((error: unknown) => {
        console.error(error);
        return [];
      });
      for (const batch of batches) await this.load(batch);
    });
  }

  private async load(batch: HandedBatch): Promise<void> {
    const failures: Failure[] = batch.refused.map(({ name, why }) => ({ name, reason: 'unreadable-file', detail: why }));
    const files: (File | undefined)[] = new Array(batch.files.length);
    let next = 0;
    const lane = async () => {
      while (next < batch.files.length) {
        const i = next++;
        const { name, address } = batch.files[i]!;
        try {
          const response = await fetch(address, { cache: 'no-store' });
          if (!response.ok) throw new Error(response.statusText);
          files[i] = new File([await response.blob()], name);
        } catch {
          failures.push({ name, reason: 'unreadable-file' });
        }
      }
    };
    await Promise.all(Array.from({ length: READING_AT_ONCE }, lane));
    const ended = batch.stopped ? 'stopped' : batch.atLimit ? 'at-limit' : undefined;
    void this.intake.loadFiles(
      files.filter((file): file is File => file !== undefined),
      { failures, passedOver: batch.skipped, ...(ended ? { ended } : {}) },
    );
  }
}
