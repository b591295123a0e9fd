// The Komoot panel: sign in, the account's recorded tours with tick boxes, and the import of the
// ticked ones through the page's intake, one download at a time. Only the session (user id, token,
// display name) is kept, in this object, until "Sign out"; the password field is emptied as soon
// as the sign-in request has been sent.
import { byId, h } from '../../core/dom';
import type { IncomingFile } from '../../core/intake-files';
import type { Library } from '../../core/library';
import { KomootError, tourFigures, tourFileName, type KomootClient, type KomootSession, type KomootTour } from './api';

type Status = { text: string; kind?: 'error' | 'success' };

export class KomootPanel {
  private session: KomootSession | undefined;
  private tours: KomootTour[] = [];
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
    this.busy = true;
    this.status('komoot-status', { text: 'Signing in…' });
    try {
      this.session = await this.client.signIn(email, this.password.value);
      this.password.value = '';
      this.status('komoot-status', { text: 'Loading your tours…' });
      const session = this.session;
      const tours = await this.client.recordedTours(session, (done, total) => {
        if (total > 1) this.status('komoot-status', { text: `Loading your tours… page ${done} of ${total}` });
      });
      if (this.session !== session) return; // signed out meanwhile
      this.tours = tours;
      this.status('komoot-status', { text: '' });
      this.showSignedIn();
    } catch (error) {
      this.session = undefined;
      this.status('komoot-status', { text: error instanceof KomootError ? error.message : 'Signing in failed.', kind: 'error' });
    } finally {
      this.busy = false;
    }
  }

  logout(): void {
    this.session = undefined;
    this.tours = [];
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
    this.boxes().forEach((box) => (box.checked = true));
    this.updateImportButton();
  }

  selectNone(): void {
    this.boxes().forEach((box) => (box.checked = false));
    this.updateImportButton();
  }

  async importSelected(): Promise<void> {
    const session = this.session;
    if (!session || this.busy) return;
    const chosen = this.tours.filter((_, i) => this.boxes()[i]?.checked);
    if (chosen.length === 0) return;
    this.busy = true;
    this.importButton.disabled = true;
    let imported = 0;
    const skipped: string[] = [];
    const failed: string[] = [];
    let failure: KomootError | undefined;
    try {
      for (const [i, tour] of chosen.entries()) {
        if (this.session !== session) return;
        const fileName = tourFileName(tour);
        if (this.isLoaded(fileName)) {
          skipped.push(tour.name);
          continue;
        }
        this.status('komoot-import-status', { text: `Importing ${i + 1} of ${chosen.length}: ${tour.name || fileName}…` });
        try {
          const bytes = await this.client.tourGpx(session, tour.id);
          await this.intake([{ name: fileName, bytes }]);
          if (this.isLoaded(fileName)) imported++;
          else failed.push(tour.name || fileName);
        } catch (error) {
          if (!(error instanceof KomootError)) throw error;
          failed.push(tour.name || fileName);
          // Without a network or with the service refusing all, the rest would fail the same way.
          if (error.reason === 'offline' || error.reason === 'busy' || error.reason === 'credentials') {
            failure = error;
            break;
          }
          failure ??= error;
        }
      }
      this.status('komoot-import-status', importOutcome(imported, skipped.length, failed, failure));
    } finally {
      this.busy = false;
      this.updateImportButton();
    }
  }

  private isLoaded(fileName: string): boolean {
    return this.library.tracks().some((t) => t.fileName === fileName);
  }

  private showSignedIn(): void {
    const session = this.session!;
    byId('komoot-user-label').textContent = `Signed in as ${session.displayName || `user ${session.userId}`}`;
    this.list.replaceChildren(
      ...this.tours.map((tour) => {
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
        return row;
      }),
    );
    if (this.tours.length === 0) this.status('komoot-import-status', { text: 'No recorded tours in this account.' });
    this.showSections(true);
    this.updateImportButton();
  }

  private showSections(signedIn: boolean): void {
    byId('komoot-login-section').style.display = signedIn ? 'none' : '';
    byId('komoot-activities-section').style.display = signedIn ? '' : 'none';
  }

  private boxes(): HTMLInputElement[] {
    return [...this.list.querySelectorAll<HTMLInputElement>('input[type=checkbox]')];
  }

  private updateImportButton(): void {
    this.importButton.disabled = this.busy || !this.boxes().some((box) => box.checked);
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
