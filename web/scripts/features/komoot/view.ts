// The Komoot panel: sign in, the account's recorded tours with tick boxes, and the import of the
// ticked ones through the page's intake, one download at a time. Only the session (user id, token,
// display name) is kept, in this object, until "Sign out"; the password field is emptied as soon
// as the sign-in request has been sent. Every request of a sign-in carries one abort signal:
// "Sign out" aborts them all at once and drops the session, so a new sign-in starts cleanly. The
// ticks live beside the tours, not in the rows: a long list shows its rows a page at a time as it
// is scrolled towards its end, so that thousands of tours are never built or laid out at once.
import { byId, h } from '../../core/dom';
import type { IncomingFile } from '../../core/intake-files';
import { isAbortError } from '../../core/abort';
import type { Library } from '../../core/library';
import { KomootError, tourFigures, tourFileName, type KomootClient, type KomootSession, type KomootTour } from './api';

type Status = { text: string; kind?: 'error' | 'success' };

// Rows added to the list at a time, and how near its end the list must be scrolled for more.
const ROWS_PER_PAGE = 200;
const MORE_ROWS_WITHIN_PX = 400;

// Failures after which the rest of an import would fail the same way.
const ENDS_IMPORT: ReadonlySet<string> = new Set(['offline', 'timeout', 'busy', 'credentials', 'expired']);

export class KomootPanel {
  private session: KomootSession | undefined;
  // Aborts every request of the current sign-in; replaced at "Sign out".
  private requests = new AbortController();
  // The listed tours, whether each is ticked, and the tick boxes of the rows shown so far (the
  // first ones of the list, in its order).
  private tours: readonly KomootTour[] = [];
  private ticked = new Uint8Array(0);
  private tickedCount = 0;
  private boxes: HTMLInputElement[] = [];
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
    this.list.addEventListener('scroll', () => {
      if (this.list.scrollTop + this.list.clientHeight > this.list.scrollHeight - MORE_ROWS_WITHIN_PX) this.showMoreRows();
    });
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
      if (!signal.aborted) this.showSignedIn(session, tours);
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
    this.showTours([]);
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
    this.tickAll(true);
  }

  selectNone(): void {
    this.tickAll(false);
  }

  async importSelected(): Promise<void> {
    const session = this.session;
    if (!session || this.busy) return;
    const chosen = this.tours.filter((_, i) => this.ticked[i] === 1);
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

  // Lists the tours and shows the activities section.
  private showSignedIn(session: KomootSession, tours: readonly KomootTour[]): void {
    this.status('komoot-status', { text: '' });
    byId('komoot-user-label').textContent = `Signed in as ${session.displayName || `user ${session.userId}`}`;
    if (tours.length === 0) this.status('komoot-import-status', { text: 'No recorded tours in this account.' });
    this.showSections(true);
    this.showTours(tours);
  }

  // Starts the list over with `tours`, none ticked, its first page of rows shown.
  private showTours(tours: readonly KomootTour[]): void {
    this.tours = tours;
    this.ticked = new Uint8Array(tours.length);
    this.tickedCount = 0;
    this.boxes = [];
    this.list.replaceChildren();
    this.list.scrollTop = 0;
    this.showMoreRows();
    this.updateImportButton();
  }

  // Adds the next page of rows while the list is scrolled near the end of those shown.
  private showMoreRows(): void {
    const from = this.boxes.length;
    if (from >= this.tours.length) return;
    const rows: HTMLElement[] = [];
    for (let i = from; i < Math.min(from + ROWS_PER_PAGE, this.tours.length); i++) rows.push(this.rowOf(i));
    this.list.append(...rows);
  }

  private rowOf(index: number): HTMLElement {
    const tour = this.tours[index]!;
    const box = h('input', { type: 'checkbox' });
    box.checked = this.ticked[index] === 1;
    box.addEventListener('change', () => this.tick(index, box.checked));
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
      this.tick(index, box.checked);
    });
    this.boxes.push(box);
    return row;
  }

  private tick(index: number, on: boolean): void {
    if ((this.ticked[index] === 1) === on) return;
    this.ticked[index] = on ? 1 : 0;
    this.tickedCount += on ? 1 : -1;
    this.updateImportButton();
  }

  private tickAll(on: boolean): void {
    this.ticked.fill(on ? 1 : 0);
    this.tickedCount = on ? this.tours.length : 0;
    this.boxes.forEach((box) => (box.checked = on));
    this.updateImportButton();
  }

  private showSections(signedIn: boolean): void {
    byId('komoot-login-section').style.display = signedIn ? 'none' : '';
    byId('komoot-activities-section').style.display = signedIn ? '' : 'none';
  }

  private updateImportButton(): void {
    this.importButton.disabled = this.busy || this.tickedCount === 0;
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
