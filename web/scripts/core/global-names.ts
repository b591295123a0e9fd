// The names the page puts on `window` for the markup's inline handlers (`FOW.toggle()`,
// `clearAll()`, …), registered once each. A name registered twice, or one the window already has
// (a built-in such as `close`), is refused at start rather than silently replacing the other.
// Pure: the window is handed in, so node tests it.

export class GlobalNames {
  private readonly owners = new Map<string, string>();

  constructor(private readonly target: object) {}

  // Registers every global of `owner` (a feature's or the page's name, for the error) or none.
  register(owner: string, globals: Readonly<Record<string, unknown>>): void {
    for (const name of Object.keys(globals)) {
      const holder = this.owners.get(name);
      if (holder !== undefined) throw new Error(`global ${name} of ${owner} is already registered by ${holder}`);
      if (Object.hasOwn(this.target, name)) throw new Error(`global ${name} of ${owner} would replace the window's own ${name}`);
    }
    for (const [name, value] of Object.entries(globals)) {
      this.owners.set(name, owner);
      (this.target as Record<string, unknown>)[name] = value;
    }
  }
}
