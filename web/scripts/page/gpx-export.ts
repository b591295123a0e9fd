// "Save GPX": every loaded Track written by the engine as a GPX 1.1 document, all in one ZIP
// archive named with the date, handed to the user to save.
import type { Engine } from '../engine/engine';
import { uniqueFileNames } from '../core/file-names';
import { jszip } from '../core/libraries';
import type { Library } from '../core/library';
import { TimeSlicer } from '../core/time-slice';
import { dateStamp, saveFile } from './save-file';
import { holdToast, showToast } from './toast';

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
    const slicer = new TimeSlicer();
    for (let i = 0; i < tracks.length; i++) {
      const track = tracks[i]!;
      zip.file(names[i]!, writer.writeGpx(track.name, track.points), { date: new Date() });
      if (slicer.due) {
        progress.update(`Saving ${i + 1} / ${tracks.length}…`);
        await slicer.pause();
      }
    }
    const archive = await zip.generateAsync({ type: 'blob', compression: 'DEFLATE', compressionOptions: { level: 6 } });
    // The save dialog may stay open a while: the progress is over.
    progress.close();
    const n = tracks.length;
    await saveFile(
      archive,
      `talvenor-tracks-${dateStamp()}.zip`,
      (savedAs) => `Saved ${n} ${n === 1 ? 'track' : 'tracks'} as GPX${savedAs ? ` in ${savedAs}` : ''}.`,
    );
  } catch (error) {
    showToast(`The tracks could not be saved: ${error instanceof Error ? error.message : String(error)}`, 'error');
  } finally {
    progress.close();
  }
}
