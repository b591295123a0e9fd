// The track list sidebar: one row per loaded Track with its colour swatch, name, details and
// controls (only the rows in view are in the page), selection by click and keyboard; the global colour, sorting, finding, hide/show all, the collapse tab and the resize handle.
// It reads the library and changes it only through the library's operations.
import { byId, h } from '../core/dom';
import type { PageEvents } from '../core/events';
import { isColor, type ProfileParts } from '../core/profile-parts';
import type { Library, LibraryChange } from '../core/library';
import { isSortKey, sortTracks, type SortDirection, type SortKey } from '../core/track-sort';
import { trackMeta } from '../core/track-meta';
import type { Track } from '../core/track';
import { TrackFind } from './track-find';
import { VirtualRows } from './virtual-rows';

export interface TrackListHooks {
  // Called when a row is selected (the map centres on the Track); the page events announce it too.
  onSelect(id: string): void;
  // Called after the sidebar's width or visibility changed (the map resizes itself).
  onLayoutChange(): void;
  // Removes a Track at the user's request (the delete button, the Delete key).
  removeTrack(id: string): void;
  // Called when a search narrows the list to these Tracks, or with undefined when it no longer does.
  onFind(ids: ReadonlySet<string> | undefined): void;
}

const DEFAULT_WIDTH = 280;
const MIN_WIDTH = 220;
const MAX_WIDTH = 640;
// The map keeps at least this much beside the tool column, room for the charts button among it.
const MAP_KEPT = 240;

const el = <K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string) =>
  text === undefined ? h(tag, { class: className }) : h(tag, { class: className }, text);

export class TrackList {
  private sortKey: SortKey = 'manual';
  private direction: SortDirection = 'asc';
  private selected: string | undefined;
  private readonly sidebar = byId('sidebar');
  private readonly list = byId('track-list');
  private readonly tab = byId('sidebar-collapse-arrow');
  private readonly rows: VirtualRows;
  private readonly find = new TrackFind(() => this.applyFind());
  // Every Track in list order, before the search narrows them.
  private sorted: readonly Track[] = [];
  // Whether the last list shown was narrowed by a search.
  private narrowed = false;

  constructor(
    private readonly library: Library,
    private readonly hooks: TrackListHooks,
    profileParts: ProfileParts,
    private readonly events: PageEvents,
  ) {
    this.rows = new VirtualRows(this.list, { create: (id) => this.createRow(id), update: (id, row) => this.refreshRow(id, row) });
    this.list.tabIndex = 0;
    this.list.addEventListener('keydown', (event) => this.onKey(event));
    this.installRowHandlers();
    library.subscribe((change) => this.onLibraryChange(change));
    this.installResizeHandle(byId('sidebar-resize-handle'));
    profileParts.register({
      key: 'trackList',
      save: () => ({ sort: this.sortKey, direction: this.direction, globalColor: this.globalColorInput().value }),
      check: (saved) => {
        if (saved === undefined) return { ok: true, apply: () => {} };
        const { sort, direction, globalColor } = (saved ?? {}) as Record<string, unknown>;
        if (typeof sort !== 'string' || !isSortKey(sort)) return { ok: false, error: 'unknown sort' };
        if (direction !== 'asc' && direction !== 'desc') return { ok: false, error: 'unknown sort direction' };
        if (!isColor(globalColor)) return { ok: false, error: 'global colour is not #rrggbb' };
        return {
          ok: true,
          apply: () => {
            this.globalColorInput().value = globalColor;
            byId<HTMLSelectElement>('track-sort-select').value = sort;
            this.sortKey = sort;
            this.setDirection(direction);
          },
        };
      },
    });
  }

  // How many rows the list holds (in the page or not), for tests and tools.
  get size(): number {
    return this.rows.size;
  }

  private globalColorInput(): HTMLInputElement {
    return byId<HTMLInputElement>('global-color-input');
  }

  toggleSidebar(): void {
    this.showSidebar(this.sidebar.classList.contains('hidden'));
  }

  applyGlobalColor(color: string): void {
    this.library.setAllColors(color);
  }

  resetColors(): void {
    this.library.resetColors();
  }

  setSort(value: string): void {
    if (!isSortKey(value)) return;
    this.sortKey = value;
    this.reorder();
  }

  toggleSortDirection(): void {
    this.setDirection(this.direction === 'asc' ? 'desc' : 'asc');
  }

  private setDirection(direction: SortDirection): void {
    this.direction = direction;
    byId('track-sort-dir-btn').textContent = direction === 'asc' ? '↓' : '↑';
    this.reorder();
  }

  // Hides every Track when at least one shows, otherwise shows them all.
  toggleAllVisibility(): void {
    const anyVisible = this.library.tracks().some((t) => t.visible);
    this.library.setAllVisible(!anyVisible);
  }

  /** Puts the focus in the search field (showing the list); false while the library is empty. */
  focusFind(): boolean {
    if (this.library.size === 0) return false;
    if (this.sidebar.classList.contains('hidden')) this.showSidebar(true);
    this.find.focus();
    return true;
  }

  // Marks the row selected, scrolls it into view and lets the map centre on the Track.
  select(id: string): void {
    if (!this.library.get(id)) return;
    const previous = this.selected;
    this.selected = id;
    if (previous) this.rows.refresh(previous);
    this.rows.scrollIntoView(id);
    this.rows.refresh(id);
    // The track details open first, so that the map leaves room for them when it fits the Track.
    this.events.emit('track-selected', { id });
    this.hooks.onSelect(id);
  }

  // The arrows, Home, End and the page keys move the selection; Delete removes the selected Track.
  private onKey(event: KeyboardEvent): void {
    // A row's swatch is a stop of its own: Enter or Space there opens the colour chooser.
    const swatchRow = this.rowOf(event.target instanceof Element ? event.target.closest('.track-swatch') : null);
    if (swatchRow && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      this.openColorChooser(swatchRow.item, swatchRow.id);
      return;
    }
    if (event.target !== this.list || event.altKey || event.ctrlKey || event.metaKey) return;
    const order = this.rows.order();
    if (order.length === 0) return;
    const at = this.selected ? this.rows.indexOf(this.selected) : -1;
    const page = this.rows.rowsPerPage();
    const moves: Record<string, number> = {
      ArrowDown: at + 1,
      ArrowUp: at < 0 ? 0 : at - 1,
      PageDown: at + page,
      PageUp: at - page,
      Home: 0,
      End: order.length - 1,
    };
    if (event.key in moves) {
      event.preventDefault();
      this.select(order[Math.min(order.length - 1, Math.max(0, moves[event.key]!))]!);
    } else if (event.key === 'Delete' && this.selected) {
      event.preventDefault();
      this.removeSelected();
    }
  }

  /** The selected Track's id, if a row is selected. */
  get selectedId(): string | undefined {
    return this.selected;
  }

  /** Removes the selected Track and selects the row that took its place (or the one above). */
  removeSelected(): void {
    if (!this.selected) return;
    const order = this.rows.order();
    const at = this.rows.indexOf(this.selected);
    const next = order[at + 1] ?? order[at - 1];
    this.hooks.removeTrack(this.selected);
    if (next) this.select(next);
  }

  private onLibraryChange(change: LibraryChange): void {
    const wasEmpty = this.rows.size === 0;
    if (change.kind === 'color' || change.kind === 'visibility' || change.kind === 'surface') {
      change.ids.forEach((id) => this.rows.refresh(id));
    } else {
      if (this.selected && !this.library.get(this.selected)) this.selected = undefined;
      this.reorder();
    }
    this.refreshAllVisibilityButton();
    const empty = this.library.size === 0;
    // A search left from rides gone would narrow the next ones loaded.
    if (empty) this.find.clear();
    if (empty) this.showSidebar(false, true);
    else if (wasEmpty) this.showSidebar(true);
  }

  private reorder(): void {
    this.sorted = sortTracks(this.library.tracks(), this.sortKey, this.direction);
    this.applyFind();
  }

  // Shows the Tracks that the search leaves, in list order; the map follows while it narrows.
  private applyFind(): void {
    const shown = this.find.filter(this.sorted);
    const ids = shown.map((t) => t.id);
    this.rows.setKeys(ids);
    this.find.showCount(shown.length, this.sorted.length);
    if (this.find.active) this.hooks.onFind(new Set(ids));
    else if (this.narrowed) this.hooks.onFind(undefined);
    this.narrowed = this.find.active;
  }

  // The rows' controls answer through handlers on the list, not on each row, so that a row costs
  // little to make: rows come and go as the list scrolls, and a batch of files shows a page of them.
  private installRowHandlers(): void {
    this.list.addEventListener('click', (event) => {
      const row = this.rowOf(event.target);
      if (!row) return;
      const control = (event.target as Element).closest('.track-swatch, .track-visibility-btn, .track-delete-btn');
      if (!control) {
        this.select(row.id);
      } else if (control.classList.contains('track-visibility-btn')) {
        const current = this.library.get(row.id);
        if (current) this.library.setVisible(row.id, !current.visible);
      } else if (control.classList.contains('track-delete-btn')) {
        this.hooks.removeTrack(row.id);
      } else if (event.target === control) {
        this.openColorChooser(row.item, row.id);
      }
    });
    // The colour input is made when the pointer or the focus comes to a swatch, so that a click
    // lands on the input itself and the system's colour chooser opens as from any colour input.
    const prepare = (event: Event) => {
      const row = this.rowOf(event.target instanceof Element ? event.target.closest('.track-swatch') : null);
      if (row) this.colorInputOf(row.item, row.id);
    };
    this.list.addEventListener('pointerover', prepare);
    this.list.addEventListener('focusin', prepare);
    this.list.addEventListener('input', (event) => {
      const picker = event.target;
      const row = this.rowOf(picker);
      if (row && picker instanceof HTMLInputElement && picker.classList.contains('track-color-input')) this.library.setColor(row.id, picker.value);
    });
  }

  // The row (element and Track id) that holds the target.
  private rowOf(target: EventTarget | null): { item: HTMLElement; id: string } | undefined {
    const item = target instanceof Element ? target.closest<HTMLElement>('.track-item') : null;
    const id = item?.dataset['trackId'];
    return item && id !== undefined ? { item, id } : undefined;
  }

  private openColorChooser(item: HTMLElement, id: string): void {
    const picker = this.colorInputOf(item, id);
    if (typeof picker.showPicker === 'function') picker.showPicker();
    else picker.click();
  }

  // The row's colour input, made on first use with the Track's colour.
  private colorInputOf(item: HTMLElement, id: string): HTMLInputElement {
    const swatch = item.querySelector('.track-swatch') as HTMLElement;
    let picker = swatch.querySelector<HTMLInputElement>('.track-color-input');
    if (!picker) {
      picker = el('input', 'track-color-input');
      picker.type = 'color';
      picker.title = 'Change track colour';
      // The swatch is the stop for the keyboard.
      picker.tabIndex = -1;
      picker.value = this.library.get(id)?.color ?? '#000000';
      swatch.append(picker);
    }
    return picker;
  }

  private createRow(id: string): HTMLElement {
    const item = el('div', 'track-item');
    item.setAttribute('role', 'listitem');
    item.dataset['trackId'] = id;
    const row = el('div', 'track-row');

    // Not a button: the colour input goes inside it, and a button may hold no input.
    const swatch = el('div', 'track-swatch');
    swatch.tabIndex = 0;
    swatch.setAttribute('role', 'button');
    swatch.title = 'Change track colour';

    const info = el('div', 'track-info');
    info.append(el('div', 'track-name'), el('div', 'track-meta'));

    const actions = el('div', 'track-actions');
    const badge = el('div', 'track-surface-badge not-analyzed');
    badge.title = 'Surface not analysed';
    const badgeImage = el('img', 'track-surface-badge-img');
    badgeImage.src = 'icons/icon-tracktype.png';
    badgeImage.alt = '';
    badge.append(badgeImage);
    const visibility = el('button', 'track-visibility-btn', '👁');
    visibility.type = 'button';
    const remove = el('button', 'track-delete-btn', '✕');
    remove.type = 'button';
    remove.title = 'Remove track (Delete)';
    actions.append(badge, visibility, remove);

    row.append(swatch, info, actions);
    item.append(row);
    return item;
  }

  private refreshRow(id: string, item: HTMLElement): void {
    const track = this.library.get(id);
    if (!track) return;
    item.classList.toggle('track-hidden', !track.visible);
    item.classList.toggle('active', id === this.selected);
    (item.querySelector('.track-swatch') as HTMLElement).style.background = track.color;
    const picker = item.querySelector<HTMLInputElement>('.track-color-input');
    if (picker) picker.value = track.color;
    const name = item.querySelector('.track-name') as HTMLElement;
    name.textContent = track.name;
    name.title = track.name;
    (item.querySelector('.track-meta') as HTMLElement).textContent = trackMeta(track.measures);
    const visibility = item.querySelector('.track-visibility-btn') as HTMLElement;
    visibility.classList.toggle('off', !track.visible);
    visibility.title = track.visible ? 'Hide on map' : 'Show on map';
    const badge = item.querySelector('.track-surface-badge') as HTMLElement;
    badge.classList.toggle('analyzed', track.surface !== undefined);
    badge.classList.toggle('not-analyzed', track.surface === undefined);
    badge.title = track.surface ? 'Surface analysed' : 'Surface not analysed';
  }

  private refreshAllVisibilityButton(): void {
    const button = byId('btn-toggle-all-visibility');
    const allHidden = this.library.size > 0 && this.library.tracks().every((t) => !t.visible);
    button.classList.toggle('off', allHidden);
    button.title = allHidden ? 'Show all tracks on the map' : 'Hide all tracks on the map';
  }

  // `hideTab` takes the collapse tab away too (when the library has become empty).
  private showSidebar(show: boolean, hideTab = false): void {
    this.sidebar.classList.toggle('hidden', !show);
    this.tab.classList.toggle('sidebar-open', show);
    this.tab.style.display = hideTab ? 'none' : 'flex';
    this.tab.textContent = show ? '▶' : '◀';
    this.tab.title = show ? 'Hide track list' : 'Show track list';
    this.hooks.onLayoutChange();
  }

  // The widest the list may be in this window: the map keeps MAP_KEPT beside the tool column.
  private widthLimit(): number {
    const workspace = byId('workspace').getBoundingClientRect();
    const column = byId('left-toggle-stack').getBoundingClientRect();
    return Math.max(MIN_WIDTH, Math.min(MAX_WIDTH, Math.floor(workspace.right - Math.max(workspace.left, column.right) - MAP_KEPT)));
  }

  private setWidth(width: number): void {
    if (document.documentElement.style.getPropertyValue('--sidebar-w') === `${width}px`) return;
    document.documentElement.style.setProperty('--sidebar-w', `${width}px`);
    this.hooks.onLayoutChange();
  }

  // Dragging the left edge sets the width; the collapse tab and the flyout follow through
  // the --sidebar-w property. While it is dragged no text is selected. A window made narrower
  // narrows a list that no longer fits, and a window made wider gives back the width chosen.
  private installResizeHandle(handle: HTMLElement): void {
    let chosen = DEFAULT_WIDTH;
    window.addEventListener('resize', () => {
      if (this.sidebar.classList.contains('hidden')) return;
      const width = Math.min(chosen, this.widthLimit());
      if (width !== chosen || document.documentElement.style.getPropertyValue('--sidebar-w')) this.setWidth(width);
    });
    handle.addEventListener('pointerdown', (down) => {
      down.preventDefault();
      window.getSelection()?.removeAllRanges();
      handle.setPointerCapture(down.pointerId);
      handle.classList.add('dragging');
      document.body.classList.add('resizing');
      const right = this.sidebar.getBoundingClientRect().right;
      const limit = this.widthLimit();
      const move = (event: PointerEvent) => {
        event.preventDefault();
        chosen = Math.round(Math.min(limit, Math.max(MIN_WIDTH, right - event.clientX)));
        this.setWidth(chosen);
      };
      const up = () => {
        document.body.classList.remove('resizing');
        handle.classList.remove('dragging');
        handle.removeEventListener('pointermove', move);
        handle.removeEventListener('pointerup', up);
        handle.removeEventListener('pointercancel', up);
      };
      handle.addEventListener('pointermove', move);
      handle.addEventListener('pointerup', up);
      handle.addEventListener('pointercancel', up);
    });
  }
}
