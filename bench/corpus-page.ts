// The built page in Chromium for benchmarks, with the corpus's files served to it at
// https://corpus.invalid/<name> (answered from disk, like every outside request in tests).
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { openPage, type PageSession } from '../tests/e2e/harness.ts';

export async function corpusNames(corpus: string): Promise<string[]> {
  const names = (await readdir(corpus)).filter((n) => n.endsWith('.gpx')).sort();
  if (names.length === 0) {
    console.error(`no .gpx files in ${corpus}; write them with: node bench/generate-corpus.mjs ${corpus}`);
    process.exit(2);
  }
  return names;
}

export async function openCorpusPage(corpus: string): Promise<PageSession> {
  const session = await openPage({
    outside: [
      {
        match: /^https:\/\/corpus\.invalid\//,
        handle: async (route, request) =>
          route.fulfill({
            status: 200,
            contentType: 'application/gpx+xml',
            body: await readFile(path.join(corpus, path.basename(new URL(request.url()).pathname))),
          }),
      },
    ],
  });
  // tsx names the functions it compiles through a helper that the page does not have.
  const nameHelper = 'window.__name = (f) => f;';
  await session.page.addInitScript({ content: nameHelper });
  await session.page.evaluate(nameHelper);
  return session;
}
