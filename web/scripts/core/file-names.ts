// File names made from outside text (track names) that every file system accepts, unique within
// one archive. Pure: no DOM.

const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;
const MAX_STEM = 100;

// A file system safe stem: path separators, characters Windows forbids and control characters
// become "_", leading and trailing dots and spaces go, reserved device names get a "_" prefix.
export function safeStem(name: string): string {
  let stem = name
    .replace(/[\u0000-\u001f\u007f<>:"/\\|?*]/g, '_')
    .replace(/\s+/g, ' ')
    .replace(/^[\s.]+|[\s.]+$/g, '');
  if (stem.length > MAX_STEM) stem = stem.slice(0, MAX_STEM).replace(/[\s.]+$/, '');
  if (stem === '') stem = 'track';
  return RESERVED.test(stem) ? `_${stem}` : stem;
}

// Names "stem.ext" for each stem in order, adding " (2)", " (3)" … where a name (compared
// without case, as on Windows and macOS) is already taken. Each numbered form ("stem (" without
// case) remembers where its search stopped: the numbers below that were taken then and stay
// taken, so the search goes on from there and a batch of names alike costs linear time.
export function uniqueFileNames(stems: readonly string[], extension: string): string[] {
  const taken = new Set<string>();
  const nextNumber = new Map<string, number>();
  return stems.map((raw) => {
    const stem = safeStem(raw);
    let name = `${stem}.${extension}`;
    if (taken.has(name.toLowerCase())) {
      const form = `${stem} (`.toLowerCase();
      let n = nextNumber.get(form) ?? 2;
      while (taken.has((name = `${stem} (${n}).${extension}`).toLowerCase())) n++;
      nextNumber.set(form, n + 1);
    }
    taken.add(name.toLowerCase());
    return name;
  });
}
