// The parts of a view that are drawn only while they are open. A change names the parts it
// alters: the open ones are drawn at once, the closed ones are marked stale and drawn when they
// open, so a closed part costs nothing however often its data changes. Pure: the view says what
// is open and how to draw.
export class LazyParts<P extends string> {
  private readonly stale = new Set<P>();

  constructor(
    private readonly isOpen: (part: P) => boolean,
    // Draws the parts given (all open), in one go so that they can share their work.
    private readonly draw: (parts: ReadonlySet<P>) => void,
  ) {}

  /** The data of these parts changed: draws the open ones now, the others when they open. */
  changed(parts: Iterable<P>): void {
    const now = new Set<P>();
    for (const part of parts) {
      if (this.isOpen(part)) {
        now.add(part);
        this.stale.delete(part);
      } else this.stale.add(part);
    }
    if (now.size > 0) this.draw(now);
  }

  /** The part opens (or is about to): draws it if a change reached it while it was closed. */
  opened(part: P): void {
    if (this.stale.delete(part)) this.draw(new Set([part]));
  }

  isStale(part: P): boolean {
    return this.stale.has(part);
  }
}
