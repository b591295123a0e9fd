// Builds the Strava bookmarklet's "javascript:" address from its source (web/bookmarklet/): one
// minified self-running function, with the Subresource Integrity hash of the ZIP library that it
// loads into Strava's page, computed from the very file that npm installed at the pinned version.
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

export async function stravaBookmarklet(root) {
  const library = await readFile(path.join(root, 'node_modules/jszip/dist/jszip.min.js'));
  const integrity = `sha384-${createHash('sha384').update(library).digest('base64')}`;
  const result = await build({
    stdin: {
      contents: `import { stravaExport } from './strava-export.ts';\nvoid stravaExport(window, ${JSON.stringify(integrity)});`,
      resolveDir: path.join(root, 'web/bookmarklet'),
      loader: 'ts',
    },
    bundle: true,
    write: false,
    format: 'iife',
    target: 'es2020',
    minify: true,
    legalComments: 'none',
  });
  // Browsers percent-decode a "javascript:" address before running it.
  return `javascript:${result.outputFiles[0].text.trim().replaceAll('%', '%25')}`;
}

// The address as the value of a double-quoted markup attribute.
export function attributeText(text) {
  return text.replaceAll('&', '&amp;').replaceAll('"', '&quot;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');
}
