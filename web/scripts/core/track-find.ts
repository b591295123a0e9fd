// Finding rides in the track list by what the user types. Pure: no DOM.
//
// The query is split at spaces into words; a ride matches when every word is in its name or its
// file name (case and accents aside), or begins its local start day written as YYYY-MM-DD, so that
// "2023" finds the year, "2023-06" June 2023 and "2023-06-14" that day.

export interface Findable {
  readonly name: string;
  readonly fileName: string;
  readonly measures: { readonly startTime: number | null };
}

/** What a ride is matched against, worked out once per ride. */
export interface FindKey {
  readonly text: string;
  readonly day: string;
}

// Lower case without accents: "Côte" is found by "cote". Plain ASCII, most names, skips the
// decomposition.
function fold(text: string): string {
  const lower = text.toLowerCase();
  return /^[\x00-\x7f]*$/.test(lower) ? lower : lower.normalize('NFD').replace(/\p{M}/gu, '');
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The ride's start day in the local calendar as YYYY-MM-DD; empty without a time. */
export function localDay(startTime: number | null): string {
  if (startTime === null || !Number.isFinite(startTime)) return '';
  const at = new Date(startTime * 1000);
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

export function findKey(ride: Findable): FindKey {
  return { text: `${fold(ride.name)}\n${fold(ride.fileName)}`, day: localDay(ride.measures.startTime) };
}

/** The words of a query; none for a query of spaces (which finds everything). */
export function queryWords(query: string): string[] {
  return fold(query).split(/\s+/).filter((word) => word.length > 0);
}

export function matchesWords(key: FindKey, words: readonly string[]): boolean {
  return words.every((word) => key.text.includes(word) || (key.day !== '' && key.day.startsWith(word)));
}
