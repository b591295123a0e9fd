// The page side of track intake: the hidden file input, the drop overlay (which gives way while a
// batch loads: blurring the map under it each time the progress changes is costly) and the drag hint,
// progress (with "Stop") while a batch loads, and the toasts that report it. Batches load one
// after another in the order they arrive. Documents are read by a pool of workers, or on the
// page's thread where workers cannot run.
import { byId } from '../core/dom';
import { formatCount } from '../core/format';
import { inMemory, type FileSource, type IncomingFile } from '../core/intake-files';
import type { Library } from '../core/library';
import type { Engine } from '../engine/engine';
import { takeFromFolder, walkEntries, type Entry } from './folder-files';
import { loadIntoLibrary, reportMessages, type FolderWalk } from './intake';
import { WorkerPool } from './intake-pool';
import { InThreadReader, type DocumentReader } from './intake-read';
import { holdToast, showToast } from './toast';

// Where the page's engine module is served; the workers start their engines from it.
const ENGINE_WASM = '/engine/talvenor-engine.wasm';
// The count of documents read is shown at most this often: every change to it repaints the page,
// which may cost the compositor more than reading a document, and that time is the readers'.
const PROGRESS_EVERY_MS = 500;

export class IntakeView {
  private queue: Promise<void> = Promise.resolve();
  private reader: Promise<DocumentReader> | undefined;
  private readonly overlay = byId('drop-overlay');
  private readonly hint = byId('drag-hint');
  // Whether a batch is being read: the drop overlay gives way to the map and the progress meanwhile.
  private loading = false;
  // Whether the kept library is being read back: the start screen waits for what it finds.
  private restoring = false;

  constructor(
    private readonly library: Library,
    // Starts the page's engine (again, after it failed), for reading without workers.
    private readonly startEngine: () => Promise<Engine>,
  ) {
    const input = byId<HTMLInputElement>('file-input');
    input.addEventListener('change', () => {
      const files = [...(input.files ?? [])];
      // Cleared so that choosing the same file again still reports.
      input.value = '';
      void this.loadFiles(files);
    });
    const folder = byId<HTMLInputElement>('folder-input');
    folder.addEventListener('change', () => {
      const { files, ...walk } = takeFromFolder([...(folder.files ?? [])]);
      folder.value = '';
      void this.loadFiles(files, walk);
    });
    this.installDragAndDrop(byId('workspace'));
    library.subscribe(() => this.showOverlayForLibrary());
  }

  // Reads the files (File objects or name/bytes pairs) after any batch still loading; `walk`
  // is what the walk of folders they came from found besides.
  loadFiles(files: ReadonlyArray<File | IncomingFile>, walk?: FolderWalk): Promise<void> {
    this.queue = this.queue.then(() => this.loadBatch(files, walk));
    return this.queue;
  }

  // Keeps the start screen away until the kept library has been read back.
  async whileRestoring(restore: Promise<unknown>): Promise<void> {
    this.restoring = true;
    this.showOverlayForLibrary();
    try {
      await restore;
    } finally {
      this.restoring = false;
      this.showOverlayForLibrary();
    }
  }

  // Whether documents are read by workers (else on the page's thread), for tests and tools.
  async readsInWorkers(): Promise<boolean> {
    return (await this.documentReader()) instanceof WorkerPool;
  }

  private documentReader(): Promise<DocumentReader> {
    this.reader ??= WorkerPool.start(ENGINE_WASM).catch((error: unknown) => {
      console.warn(`Reading on the page's thread: the intake workers cannot run (${String(error)})`);
      return new InThreadReader(this.startEngine);
    });
    return this.reader;
  }

  private async loadBatch(files: ReadonlyArray<File | IncomingFile>, walk?: FolderWalk): Promise<void> {
    if (files.length === 0 && !walk) return;
    this.loading = true;
    this.showOverlayForLibrary();
    const progress = holdToast(`Loading ${files.length === 1 ? files[0]!.name : `${formatCount(files.length)} files`}…`);
    const stop = { stopped: false };
    let progressShown = -Infinity;
    progress.offer({
      label: 'Stop',
      run: () => {
        stop.stopped = true;
        progress.update('Stopping: keeping what was read…');
      },
    });
    try {
      const sources: FileSource[] = files.map((file) => (file instanceof Blob ? { name: file.name, data: file } : inMemory(file)));
      const report = await loadIntoLibrary(
        sources,
        {
        reader: await this.documentReader(),
        library: this.library,
        stop,
        onListing: (found) => {
          if (stop.stopped) return;
          progress.update(`Listing: ${formatCount(found)} ${found === 1 ? 'track file' : 'track files'} found…`);
        },
        onProgress: (read, total) => {
          const now = performance.now();
          if (stop.stopped || total <= 1 || now - progressShown < PROGRESS_EVERY_MS) return;
          progressShown = now;
          progress.update(`Loading ${formatCount(read)} / ${formatCount(total)}…`);
        },
        },
        walk,
      );
      for (const { message, kind, stay } of reportMessages(report)) showToast(message, kind, { stay });
    } catch (error) {
      console.error(error);
      showToast('Loading failed: the files could not be read.', 'error');
    } finally {
      progress.close();
      this.loading = false;
      this.showOverlayForLibrary();
    }
  }

  // Dropped folders are searched (with progress and "Stop") before their files load.
  private async loadDroppedFolders(entries: Entry[]): Promise<void> {
    const stop = { stopped: false };
    const progress = holdToast('Looking for track files…');
    progress.offer({ label: 'Stop', run: () => (stop.stopped = true) });
    const found = await walkEntries(entries, {
      stop,
      onProgress: (count) => progress.update(`Looking for track files: ${formatCount(count)} found…`),
    }).finally(() => progress.close());
    const { files, ...walk } = found;
    await this.loadFiles(files, walk);
  }

  private showOverlayForLibrary(): void {
    const empty = this.library.size === 0 && !this.loading && !this.restoring;
    this.overlay.classList.toggle('visible', empty);
    this.overlay.classList.toggle('hidden', !empty);
  }

  // Files are dragged over the window (told by the page's drag events, or by the host).
  setDragging(active: boolean): void {
    const empty = this.library.size === 0;
    this.overlay.classList.toggle('drag-over', active && empty);
    this.hint.classList.toggle('active', active && !empty);
  }

  private installDragAndDrop(workspace: HTMLElement): void {
    const carriesFiles = (event: DragEvent) => event.dataTransfer?.types.includes('Files') ?? false;
    const over = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      event.dataTransfer!.dropEffect = 'copy';
      this.setDragging(true);
    };
    workspace.addEventListener('dragenter', over);
    workspace.addEventListener('dragover', over);
    workspace.addEventListener('dragleave', (event) => {
      const to = event.relatedTarget;
      if (!(to instanceof Node) || !workspace.contains(to)) this.setDragging(false);
    });
    workspace.addEventListener('drop', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      this.setDragging(false);
      // The entries are there only while the drop event runs.
      const entries = [...(event.dataTransfer?.items ?? [])].map((item) => item.webkitGetAsEntry());
      if (entries.some((entry) => entry?.isDirectory)) void this.loadDroppedFolders(entries.filter((entry) => entry !== null));
      else void this.loadFiles([...(event.dataTransfer?.files ?? [])]);
    });
    // A drop beside the workspace (on the header) must not open the file in place of the page.
    window.addEventListener('dragover', (event) => event.preventDefault());
    window.addEventListener('drop', (event) => {
      event.preventDefault();
      this.setDragging(false);
    });
    window.addEventListener('dragend', () => this.setDragging(false));
  }
}
