// How a save that the page handed to the user ended, and what the page then says. In the
// application the host reports each download's end (saved under a name, cancelled, failed with a
// reason); in a browser the page only knows that the download started.

export type SaveOutcome =
  | { readonly outcome: 'saved'; readonly fileName: string }
  | { readonly outcome: 'cancelled' }
  | { readonly outcome: 'failed'; readonly reason: string }
  /** No host to ask: the browser took the download, how it ends is not known. */
  | { readonly outcome: 'started' };

/** Reads the host's answer; anything malformed counts as a failure, never as a success. */
export function readSaveOutcome(answer: unknown): SaveOutcome {
  const value = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
  switch (value['outcome']) {
    case 'saved':
      return { outcome: 'saved', fileName: typeof value['fileName'] === 'string' ? value['fileName'] : '' };
    case 'cancelled':
      return { outcome: 'cancelled' };
    case 'failed':
      return { outcome: 'failed', reason: typeof value['reason'] === 'string' && value['reason'] ? value['reason'] : 'unknown reason' };
    default:
      return { outcome: 'failed', reason: 'the application gave no answer about the file' };
  }
}

export interface SaveMessage {
  readonly text: string;
  readonly kind: 'success' | 'error';
}

/**
 * The toast for a save of `fileName`: `saved` words the success (given the name the file was
 * saved under, when known); without it a success says nothing. A cancel says nothing: the user
 * chose it.
 */
export function saveMessage(
  result: SaveOutcome,
  fileName: string,
  saved?: (savedAs: string | undefined) => string,
): SaveMessage | undefined {
  switch (result.outcome) {
    case 'saved':
      return saved && { text: saved(result.fileName || fileName), kind: 'success' };
    case 'started':
      return saved && { text: saved(undefined), kind: 'success' };
    case 'failed':
      return { text: `${fileName} could not be saved: ${result.reason}`, kind: 'error' };
    case 'cancelled':
      return undefined;
  }
}
