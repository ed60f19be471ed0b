// The web UI's layers: the composition root mounts the pages, the pages reach
// each other only through their index, and the shared layer below them never
// reaches up. Checked on the import statements of every source file.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';

const WEB = path.dirname(new URL(import.meta.url).pathname);
const ROOT = 'app';
const PAGES = new Set(['create', 'library', 'studio', 'world', 'retouch', 'companion', 'showcase', 'diagnostics', 'overview']);
const SHARED = new Set(['shared', 'ui', 'service', 'scene']);

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sources(full);
    return /\.tsx?$/.test(entry.name) ? [full] : [];
  });
}

/** Relative specifiers of static and dynamic imports and re-exports. */
function importsOf(file: string): string[] {
  const text = readFileSync(file, 'utf8');
  return [...text.matchAll(/(?:from|import)\s*\(?\s*['"](\.{1,2}\/[^'"]+)['"]/g)].map((m) => m[1]);
}

/** The top folder under web/ and the path inside it. */
function place(file: string): { top: string; inner: string } {
  const [top, ...rest] = path.relative(WEB, file).split(path.sep);
  return { top, inner: rest.join('/') };
}

function violations(): string[] {
  const found: string[] = [];
  for (const file of sources(WEB)) {
    const from = place(file);
    if (!SHARED.has(from.top) && !PAGES.has(from.top)) continue;
    for (const spec of importsOf(file)) {
      const to = place(path.resolve(path.dirname(file), spec));
      if (to.top === from.top) continue;
      const where = `${path.relative(WEB, file)} → ${spec}`;
      if (to.top === ROOT) found.push(`${where}: nothing imports the composition root`);
      else if (SHARED.has(from.top) && PAGES.has(to.top)) found.push(`${where}: the shared layer reaches a page`);
      else if (PAGES.has(to.top) && to.inner !== '' && to.inner !== 'index' && !to.inner.startsWith('testing/')) {
        found.push(`${where}: a page is reached only through its index`);
      }
    }
  }
  return found;
}

describe('web layers', () => {
  it('keeps the composition root on top, pages behind their index and the shared layer below', () => {
    expect(violations()).toEqual([]);
  });
});
