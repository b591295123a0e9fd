// "Save GPX": every loaded Track written by the engine as a GPX 1.1 document, all in one ZIP
// archive named with the date, handed to the user to save.
import type { Engine } from '../engine/engine';
import { uniqueFileNames } from '../core/file-names';
import { jszip } from '../core/libraries';
import type { Library } from '../core/library';
import { dateStamp, saveFile } from './save-file';
import { holdToast, showToast } from './toast';

const SLICE_MS = 25;
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export async function saveAllGpx(library: Library, engine: Promise<Engine>): Promise<void> {
  const tracks = library.tracks();
  if (tracks.length === 0) {
    showToast('There are no tracks to save.', 'info');
    return;
  }
  const progress = holdToast(`Saving ${tracks.length} tracks…`);
  try {
    const writer = await engine;
    const JSZip = jszip();
    const zip = new JSZip();
    const names = uniqueFileNames(tracks.map((t) => t.name), 'gpx');
    let sliceStart = performance.now();
    for (let i = 0; i < tracks.length; i++) {
      const track = tracks[i]!;
      zip.file(names[i]!, writer.writeGpx(track.name, track.segments), { date: new Date() });
      if (performance.now() - sliceStart > SLICE_MS) {
        progress.update(`Saving ${i + 1} / ${tracks.length}…`);
        await nextTask();
        sliceStart = performance.now();
      }
    }
    const archive = await zip.generateAsync({ type: 'blob', compression: 'DEFLATE', compressionOptions: { level: 6 } });
    saveFile(archive, `talvenor-tracks-${dateStamp()}.zip`);
    showToast(`Saved ${tracks.length} ${tracks.length === 1 ? 'track' : 'tracks'} as GPX.`, 'success');
  } catch (error) {
    showToast(`The tracks could not be saved: ${error instanceof Error ? error.message : String(error)}`, 'error');
  } finally {
    progress.close();
  }
}
