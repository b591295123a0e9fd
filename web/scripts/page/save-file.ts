// Hands a generated file to the user to save: a download, which the host turns into its save
// dialog (a browser saves it to its downloads folder). In the application the host says how the
// save ended, and the toast follows that answer; in a browser the download starting is all the
// page learns.
import { readSaveOutcome, saveMessage, type SaveOutcome } from '../core/save-outcome';
import { showToast } from './toast';

/** The part of the host's bridge object (injected by the host) that reports downloads. */
interface DownloadReports {
  readonly downloads: { outcome(address: string): Promise<unknown> };
}

function hostReports(): DownloadReports | undefined {
  const bridge = (window as { talvenor?: Partial<DownloadReports> }).talvenor;
  return bridge?.downloads ? (bridge as DownloadReports) : undefined;
}

/**
 * Saves `contents` as `fileName` and tells the user how it ended: `saved` words the success toast
 * (given the name the file was saved under, when the host tells it); a failure shows an error
 * toast; a cancel shows nothing.
 */
export async function saveFile(
  contents: Blob,
  fileName: string,
  saved?: (savedAs: string | undefined) => string,
): Promise<SaveOutcome> {
  const url = URL.createObjectURL(contents);
  const host = hostReports();
  // Asked before the download starts: the host pairs the question with the end either way.
  const answer = host?.downloads.outcome(url);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  let result: SaveOutcome = { outcome: 'started' };
  if (answer) {
    result = await answer.then(readSaveOutcome, (error: unknown) => readSaveOutcome({ outcome: 'failed', reason: String(error) }));
    URL.revokeObjectURL(url);
  } else {
    // The browser has taken its copy once the click has been handled.
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  }
  const message = saveMessage(result, fileName, saved);
  if (message) showToast(message.text, message.kind);
  return result;
}

// Today's local date as YYYY-MM-DD, for default file names.
export function dateStamp(now = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}
