// A scrolling list that keeps in the page only the rows in view and a few beyond, so that the
// work of showing, scrolling and changing it grows with the rows in view, not with the rows in
// the list. Rows share one height: the tallest natural height measured so far at the current
// width, so a row whose text wraps never overlaps the next. The list's size and scroll position
// are kept from its resize and scroll events, and new rows are measured before the next frame,
// so that a change to the list never makes the page lay itself out on the spot.

export interface RowRenderer {
  // A new row element for the key.
  create(key: string): HTMLElement;
  // Brings a shown row up to date with what it shows.
  update(key: string, row: HTMLElement): void;
}

// Rows kept beyond each edge of the view, so that a short scroll shows rows already laid out.
const OVERSCAN = 6;
// The row height assumed until a row could be measured.
const ESTIMATED_ROW_HEIGHT = 44;

export class VirtualRows {
  private keys: readonly string[] = [];
  private readonly index = new Map<string, number>();
  private readonly shown = new Map<string, HTMLElement>();
  private readonly content: HTMLElement;
  // 0 until a row has been measured at the current width.
  private measuredHeight = 0;
  // The list's inner size and scroll position, and the rows' offset within it (its padding).
  private view = { width: 0, height: 0, scrollTop: 0, offset: 0 };
  // Rows created since the last measuring.
  private unmeasured: HTMLElement[] = [];
  private measureFrame = 0;

  constructor(
    private readonly scroller: HTMLElement,
    private readonly renderer: RowRenderer,
  ) {
    this.content = document.createElement('div');
    this.content.className = 'virtual-rows';
    // The rows belong to the scroller's list (its role is the caller's); this box only holds them.
    this.content.setAttribute('role', 'presentation');
    scroller.replaceChildren(this.content);
    scroller.addEventListener(
      'scroll',
      () => {
        this.view.scrollTop = scroller.scrollTop;
        this.render();
      },
      { passive: true },
    );
    new ResizeObserver(() => {
      const width = scroller.clientWidth;
      // Text wraps differently at another width: measure every row again.
      if (width !== this.view.width) {
        this.measuredHeight = 0;
        this.unmeasured = [...this.shown.values()];
      }
      this.view = { width, height: scroller.clientHeight, scrollTop: scroller.scrollTop, offset: this.content.offsetTop };
      this.measure();
      this.render();
    }).observe(scroller);
  }

  get size(): number {
    return this.keys.length;
  }

  // The keys in list order.
  order(): readonly string[] {
    return this.keys;
  }

  indexOf(key: string): number {
    return this.index.get(key) ?? -1;
  }

  // Shows the keys in this order (rows already shown are kept and moved).
  setKeys(keys: readonly string[]): void {
    this.keys = keys;
    this.index.clear();
    keys.forEach((key, i) => this.index.set(key, i));
    this.render();
  }

  // Brings the key's row up to date if it is shown (a row out of view is brought up to date
  // when it comes into view).
  refresh(key: string): void {
    const row = this.shown.get(key);
    if (row) this.renderer.update(key, row);
  }

  // Scrolls the least distance that brings the key's row wholly into view.
  scrollIntoView(key: string): void {
    const i = this.indexOf(key);
    if (i < 0) return;
    const top = this.view.offset + i * this.rowHeight;
    const { height, scrollTop } = this.view;
    if (top < scrollTop) this.scrollTo(top);
    else if (top + this.rowHeight > scrollTop + height) this.scrollTo(top + this.rowHeight - height);
  }

  // How many rows a page of the view holds (for Page Up and Page Down).
  rowsPerPage(): number {
    return Math.max(1, Math.floor(this.view.height / this.rowHeight) - 1);
  }

  private get rowHeight(): number {
    return this.measuredHeight || ESTIMATED_ROW_HEIGHT;
  }

  private scrollTo(top: number): void {
    this.scroller.scrollTop = top;
    this.view.scrollTop = Math.max(0, top);
    this.render();
  }

  // Puts the rows of the window in view into the page, in list order, and takes the others out.
  private render(): void {
    const height = this.view.height || window.innerHeight;
    const scrollTop = Math.max(0, this.view.scrollTop - this.view.offset);
    const first = Math.max(0, Math.floor(scrollTop / this.rowHeight) - OVERSCAN);
    const last = Math.min(this.keys.length, Math.ceil((scrollTop + height) / this.rowHeight) + OVERSCAN);
    const wanted = this.keys.slice(first, last);
    const keep = new Set(wanted);
    for (const [key, row] of this.shown) {
      if (!keep.has(key)) {
        row.remove();
        this.shown.delete(key);
      }
    }
    wanted.forEach((key, offset) => {
      let row = this.shown.get(key);
      if (!row) {
        row = this.renderer.create(key);
        this.renderer.update(key, row);
        this.shown.set(key, row);
        this.unmeasured.push(row);
      }
      row.style.top = `${(first + offset) * this.rowHeight}px`;
      row.style.height = `${this.rowHeight}px`;
      // Only some rows are in the page: their place and the list's size tell assistive tools the rest.
      row.setAttribute('aria-posinset', String(first + offset + 1));
      row.setAttribute('aria-setsize', String(this.keys.length));
      // Rows stay in the page in list order (moved only when out of place, so focus stays).
      const at = this.content.children[offset];
      if (at !== row) this.content.insertBefore(row, at ?? null);
    });
    this.content.style.height = `${this.keys.length * this.rowHeight}px`;
    if (this.unmeasured.length > 0 && this.measureFrame === 0) {
      this.measureFrame = requestAnimationFrame(() => {
        this.measureFrame = 0;
        if (this.measure()) this.render();
      });
    }
  }

  // Raises the shared height to the tallest natural height (of a row's content) among the rows
  // created since the last time; tells whether the height changed.
  private measure(): boolean {
    let tallest = 0;
    for (const row of this.unmeasured) {
      if (row.isConnected) tallest = Math.max(tallest, (row.firstElementChild as HTMLElement | null)?.offsetHeight ?? 0);
    }
    this.unmeasured = [];
    if (tallest <= this.measuredHeight) return false;
    const changed = tallest !== this.rowHeight;
    this.measuredHeight = tallest;
    return changed;
  }
}
