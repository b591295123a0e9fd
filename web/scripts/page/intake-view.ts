// The page side of track intake: the hidden file input, the drop overlay and the drag hint,
// progress while a batch loads, and the toasts that report it. Batches load one after another
// in the order they arrive.
import { byId } from '../core/dom';
import type { Engine } from '../engine/engine';
import { loadIntoLibrary, reportMessages } from './intake';
import { inMemory, type FileSource, type IncomingFile } from '../core/intake-files';
import { jszip } from '../core/libraries';
import type { Library } from '../core/library';
import { holdToast, showToast } from './toast';

// Batches of more documents than this show a running count.
const PROGRESS_FROM = 5;

export class IntakeView {
  private queue: Promise<void> = Promise.resolve();
  private readonly overlay = byId('drop-overlay');
  private readonly hint = byId('drag-hint');

  constructor(
    private readonly library: Library,
    private readonly engine: Promise<Engine>,
  ) {
    const input = byId<HTMLInputElement>('file-input');
    input.addEventListener('change', () => {
      const files = [...(input.files ?? [])];
      // Cleared so that choosing the same file again still reports.
      input.value = '';
      void this.loadFiles(files);
    });
    this.installDragAndDrop(byId('workspace'));
    library.subscribe(() => this.showOverlayForLibrary());
  }

  // Reads the files (File objects or name/bytes pairs) after any batch still loading.
  loadFiles(files: ReadonlyArray<File | IncomingFile>): Promise<void> {
    this.queue = this.queue.then(() => this.loadBatch(files));
    return this.queue;
  }

  private async loadBatch(files: ReadonlyArray<File | IncomingFile>): Promise<void> {
    if (files.length === 0) return;
    const progress = holdToast(`Loading ${files.length === 1 ? files[0]!.name : `${files.length} files`}…`);
    try {
      const sources: FileSource[] = files.map((file) =>
        file instanceof File ? { name: file.name, read: async () => new Uint8Array(await file.arrayBuffer()) } : inMemory(file),
      );
      const report = await loadIntoLibrary(sources, {
        engine: await this.engine,
        zip: jszip(),
        library: this.library,
        onProgress: (done, total) => {
          if (total >= PROGRESS_FROM) progress.update(`Loading ${Math.min(done, total)} / ${total}…`);
        },
      });
      for (const { message, kind } of reportMessages(report)) showToast(message, kind);
    } catch (error) {
      showToast(`Loading failed: ${error instanceof Error ? error.message : String(error)}`, 'error');
    } finally {
      progress.close();
    }
  }

  private showOverlayForLibrary(): void {
    const empty = this.library.size === 0;
    this.overlay.classList.toggle('visible', empty);
    this.overlay.classList.toggle('hidden', !empty);
  }

  private setDragging(active: boolean): void {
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
      void this.loadFiles([...(event.dataTransfer?.files ?? [])]);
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
