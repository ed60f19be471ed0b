// The web UI's layers: the composition root mounts the pages, the pages reach
// each other only through their index and never in a circle, and the shared
// folders below them stack in a fixed order, each importing only those under
// it. Checked on the import statements of every source file.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';

const WEB = path.dirname(new URL(import.meta.url).pathname);
const ROOT = 'app';
const PAGES = new Set(['create', 'library', 'studio', 'world', 'retouch', 'companion', 'showcase', 'diagnostics', 'overview']);
/** The shared folders, lowest first. */
const SHARED_ORDER = ['ui', 'service', 'scene', 'shared'];
const SHARED = new Set(SHARED_ORDER);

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

interface FolderImport {
  from: string;
  to: string;
  where: string;
  inner: string;
}

/** Every import from one layered folder into another. */
function folderImports(): FolderImport[] {
  const found: FolderImport[] = [];
  for (const file of sources(WEB)) {
    const from = place(file).top;
    if (!SHARED.has(from) && !PAGES.has(from)) continue;
    for (const spec of importsOf(file)) {
      const to = place(path.resolve(path.dirname(file), spec));
      if (to.top !== from) found.push({ from, to: to.top, inner: to.inner, where: `${path.relative(WEB, file)} → ${spec}` });
    }
  }
  return found;
}

function violations(imports: FolderImport[]): string[] {
  const found: string[] = [];
  for (const { from, to, inner, where } of imports) {
    if (to === ROOT) found.push(`${where}: nothing imports the composition root`);
    else if (SHARED.has(from) && PAGES.has(to)) found.push(`${where}: the shared layer reaches a page`);
    else if (SHARED.has(from) && SHARED.has(to) && SHARED_ORDER.indexOf(to) > SHARED_ORDER.indexOf(from)) {
      found.push(`${where}: ${from} sits below ${to}`);
    } else if (PAGES.has(to) && inner !== '' && inner !== 'index' && !inner.startsWith('testing/')) {
      found.push(`${where}: a page is reached only through its index`);
    }
  }
  return found;
}

/** Page folders that import each other, directly or round about, each circle once. */
function pageCircles(imports: FolderImport[]): string[] {
  const next = new Map<string, Set<string>>();
  for (const { from, to } of imports) {
    if (PAGES.has(from) && PAGES.has(to)) next.set(from, (next.get(from) ?? new Set()).add(to));
  }
  const circles = new Set<string>();
  const walk = (trail: string[]) => {
    for (const to of next.get(trail[trail.length - 1]) ?? []) {
      const start = trail.indexOf(to);
      if (start >= 0) {
        const circle = trail.slice(start);
        const first = circle.indexOf([...circle].sort()[0]);
        circles.add([...circle.slice(first), ...circle.slice(0, first), circle[first]].join(' → '));
      } else walk([...trail, to]);
    }
  };
  for (const page of next.keys()) walk([page]);
  return [...circles];
}

describe('web layers', () => {
  const imports = folderImports();

  it('keeps the composition root on top, pages behind their index and the shared folders stacked below', () => {
    expect(violations(imports)).toEqual([]);
  });

  it('lets no two pages import each other, directly or round about', () => {
    expect(pageCircles(imports)).toEqual([]);
  });
});
