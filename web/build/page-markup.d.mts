// Types of page-markup.mjs for the TypeScript test.
export function partsOf(text: string, file: string): Map<string, string[]>;
export function assemble(skeleton: string, fragments: ReadonlyMap<string, ReadonlyMap<string, readonly string[]>>): string;
export function pageMarkup(web: string): Promise<string>;
