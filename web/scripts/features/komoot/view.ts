// The Komoot panel: sign in, the account's recorded tours with tick boxes, and the import of the
// ticked ones through the page's intake, one download at a time. Only the session (user id, token,
// display name) is kept, in this object, until "Sign out"; the password field is emptied as soon
// as the sign-in request has been sent. Every request of a sign-in carries one abort signal:
// "Sign out" aborts them all at once and drops the session, so a new sign-in starts cleanly. A
// long list of tours is built in slices, so that thousands of rows never hold the page.
import { byId, h } from '../../core/dom';
import type { IncomingFile } from '../../core/intake-files';
import type { Library } from '../../core/library';
import { TimeSlicer } from '../../core/time-slice';
import { isAbortError, KomootError, tourFigures, tourFileName, type KomootClient, type KomootSession, type KomootTour } from './api';

type Status = { text: string; kind?: 'error' | 'success' };

// Failures after which the rest of an import would fail the same way.
const ENDS_IMPORT: ReadonlySet<string> = new Set(['offline', 'timeout', 'busy', 'credentials', 'expired']);

export class KomootPanel {
  private session: KomootSession | undefined;
  // Aborts every request of the current sign-in; replaced at "Sign out".
  private requests = new AbortController();
  // Each listed tour with its tick box, in list order.
  private rows: { readonly tour: KomootTour; readonly box: HTMLInputElement }[] = [];
  private busy = false;
  private readonly email = byId<HTMLInputElement>('komoot-email');
  private readonly password = byId<HTMLInputElement>('komoot-password');
  private readonly list = byId('komoot-activity-list');
  private readonly importButton = byId<HTMLButtonElement>('komoot-import-btn');

  constructor(
    private readonly client: KomootClient,
    private readonly library: Library,
    private readonly intake: (files: readonly IncomingFile[]) => Promise<void>,
  ) {
    for (const field of [this.email, this.password]) {
      field.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') void this.login();
      });
    }
  }

  togglePasswordVisibility(): void {
    const shown = this.password.type === 'password';
    this.password.type = shown ? 'text' : 'password';
    byId('komoot-pw-toggle').title = shown ? 'Hide password' : 'Show password';
  }

  async login(): Promise<void> {
    if (this.busy) return;
    const email = this.email.value.trim();
    if (!email || !this.password.value) {
      this.status('komoot-status', { text: 'Enter your e-mail address and password.', kind: 'error' });
      return;
    }
    const { signal } = this.requests;
    this.busy = true;
    this.status('komoot-status', { text: 'Signing in…' });
    try {
      const session = await this.client.signIn(email, this.password.value, signal);
      this.password.value = '';
      this.session = session;
      this.status('komoot-status', { text: 'Loading your tours…' });
      const tours = await this.client.recordedTours(
        session,
        (done, total) => {
          if (total > 1) this.status('komoot-status', { text: `Loading your tours… page ${done} of ${total}` });
        },
        signal,
      );
      await this.showSignedIn(session, tours, signal);
    } catch (error) {
      if (isAbortError(error) || signal.aborted) return; // signed out meanwhile
      this.session = undefined;
      this.status('komoot-status', { text: error instanceof KomootError ? error.message : 'Signing in failed.', kind: 'error' });
    } finally {
      if (!signal.aborted) this.busy = false;
    }
  }

  logout(): void {
    // Every request of the session ends now; what is still running finds its signal aborted.
    this.requests.abort();
    this.requests = new AbortController();
    this.session = undefined;
    this.busy = false;
    this.rows = [];
    this.email.value = '';
    this.password.value = '';
    this.password.type = 'password';
    this.list.replaceChildren();
    byId('komoot-user-label').textContent = '';
    this.status('komoot-status', { text: '' });
    this.status('komoot-import-status', { text: '' });
    this.showSections(false);
    this.updateImportButton();
  }

  selectAll(): void {
    this.rows.forEach(({ box }) => (box.checked = true));
    this.updateImportButton();
  }

  selectNone(): void {
    this.rows.forEach(({ box }) => (box.checked = false));
    this.updateImportButton();
  }

  async importSelected(): Promise<void> {
    const session = this.session;
    if (!session || this.busy) return;
    const chosen = this.rows.filter(({ box }) => box.checked).map(({ tour }) => tour);
    if (chosen.length === 0) return;
    const { signal } = this.requests;
    this.busy = true;
    this.importButton.disabled = true;
    let imported = 0;
    const skipped: string[] = [];
    const failed: string[] = [];
    let failure: KomootError | undefined;
    try {
      for (const [i, tour] of chosen.entries()) {
        if (signal.aborted) return;
        const fileName = tourFileName(tour);
        if (this.isLoaded(fileName)) {
          skipped.push(tour.name);
          continue;
        }
        this.status('komoot-import-status', { text: `Importing ${i + 1} of ${chosen.length}: ${tour.name || fileName}…` });
        try {
          const bytes = await this.client.tourGpx(session, tour.id, signal);
          if (signal.aborted) return;
          await this.intake([{ name: fileName, bytes }]);
          if (this.isLoaded(fileName)) imported++;
          else failed.push(tour.name || fileName);
        } catch (error) {
          if (isAbortError(error) || signal.aborted) return; // signed out
          if (!(error instanceof KomootError)) throw error;
          failed.push(tour.name || fileName);
          // Without a network or with the service refusing all, the rest would fail the same way.
          if (ENDS_IMPORT.has(error.reason)) {
            failure = error;
            break;
          }
          failure ??= error;
        }
      }
      this.status('komoot-import-status', importOutcome(imported, skipped.length, failed, failure));
    } finally {
      if (!signal.aborted) {
        this.busy = false;
        this.updateImportButton();
      }
    }
  }

  private isLoaded(fileName: string): boolean {
    return this.library.tracks().some((t) => t.fileName === fileName);
  }

  // Lists the tours a slice at a time and shows the activities section; stops when signed out.
  private async showSignedIn(session: KomootSession, tours: readonly KomootTour[], signal: AbortSignal): Promise<void> {
    this.status('komoot-status', { text: tours.length > 500 ? `Listing ${tours.length} tours…` : '' });
    this.rows = [];
    this.list.replaceChildren();
    const slicer = new TimeSlicer();
    let batch: HTMLElement[] = [];
    for (const tour of tours) {
      batch.push(this.rowOf(tour));
      if (!slicer.due) continue;
      this.list.append(...batch);
      batch = [];
      await slicer.pause();
      if (signal.aborted) return;
    }
    this.list.append(...batch);
    this.status('komoot-status', { text: '' });
    byId('komoot-user-label').textContent = `Signed in as ${session.displayName || `user ${session.userId}`}`;
    if (tours.length === 0) this.status('komoot-import-status', { text: 'No recorded tours in this account.' });
    this.showSections(true);
    this.updateImportButton();
  }

  private rowOf(tour: KomootTour): HTMLElement {
    const box = h('input', { type: 'checkbox' });
    box.addEventListener('change', () => this.updateImportButton());
    const row = h(
      'div',
      { class: 'komoot-activity-row' },
      box,
      h(
        'div',
        { class: 'komoot-activity-info' },
        h('div', { class: 'komoot-activity-name', title: tour.name }, tour.name || 'Unnamed tour'),
        h('div', { class: 'komoot-activity-meta' }, tourFigures(tour)),
      ),
    );
    // A click anywhere on the row flips its box (the box itself flips on its own).
    row.addEventListener('click', (event) => {
      if (event.target === box) return;
      box.checked = !box.checked;
      this.updateImportButton();
    });
    this.rows.push({ tour, box });
    return row;
  }

  private showSections(signedIn: boolean): void {
    byId('komoot-login-section').style.display = signedIn ? 'none' : '';
    byId('komoot-activities-section').style.display = signedIn ? '' : 'none';
  }

  private updateImportButton(): void {
    this.importButton.disabled = this.busy || !this.rows.some(({ box }) => box.checked);
  }

  private status(id: string, { text, kind }: Status): void {
    const line = byId(id);
    line.textContent = text;
    line.classList.toggle('error', kind === 'error');
    line.classList.toggle('success', kind === 'success');
  }
}

const tours = (n: number) => `${n} ${n === 1 ? 'tour' : 'tours'}`;

// The import status line after a run.
export function importOutcome(imported: number, skipped: number, failed: readonly string[], failure: KomootError | undefined): Status {
  const parts = [`Imported ${tours(imported)}.`];
  if (skipped > 0) parts.push(`${tours(skipped)} already loaded.`);
  if (failed.length > 0) {
    parts.push(`${tours(failed.length)} not imported (${failed.slice(0, 3).join(', ')}${failed.length > 3 ? ', …' : ''})${failure ? `: ${failure.message}` : '.'}`);
    return { text: parts.join(' '), kind: 'error' };
  }
  return { text: parts.join(' '), kind: 'success' };
}
