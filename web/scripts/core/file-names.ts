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
// without case, as on Windows and macOS) is already taken.
export function uniqueFileNames(stems: readonly string[], extension: string): string[] {
  const taken = new Set<string>();
  return stems.map((raw) => {
    const stem = safeStem(raw);
    let name = `${stem}.${extension}`;
    for (let n = 2; taken.has(name.toLowerCase()); n++) name = `${stem} (${n}).${extension}`;
    taken.add(name.toLowerCase());
    return name;
  });
}
