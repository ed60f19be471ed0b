// The studio's test pages: built with Vite into a folder of their own, and
// for a test file built once, served with its scenes and opened in one
// Chromium for all of its tests.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { launchChromium } from '../../testing/browser';
import { startStageServer, type StageServer } from './stage-server';

const repoRoot = resolve(__dirname, '../../..');

/** The studio page (stage and rig) and the bare renderer page. */
export const STUDIO_PAGES = ['web/studio/testing/harness.html', 'web/studio/testing/bare.html'];
/** The studio page, which shows the export card when asked by its query. */
export const EXPORT_PAGES = ['web/studio/testing/harness.html'];
/** The studio page with the line-sculpture card, or the sculpture viewer alone. */
export const SCULPTURE_PAGES = ['web/studio/sculpture/testing/harness.html'];

export async function buildTestPages(outDir: string, pages: readonly string[] = STUDIO_PAGES): Promise<void> {
  const { build } = await import('vite');
  const react = (await import('@vitejs/plugin-react')).default;
  await build({
    configFile: false,
    root: join(repoRoot, 'web'),
    base: './',
    logLevel: 'warn',
    plugins: [react()],
    build: {
      outDir,
      emptyOutDir: true,
      chunkSizeWarningLimit: 8192,
      rollupOptions: { input: pages.map((page) => join(repoRoot, page)) },
    },
  });
}

export interface TestPages {
  readonly server: StageServer;
  readonly browser: Browser;
}

/** Builds and serves the pages with `scenes` before the file's tests; all of it is gone after them. */
export function useTestPages(scenes: Map<string, Uint8Array>, pages: readonly string[] = STUDIO_PAGES): TestPages {
  const set = {} as { server: StageServer; browser: Browser };
  let outDir = '';
  beforeAll(async () => {
    outDir = mkdtempSync(join(tmpdir(), 'lumora-test-pages-'));
    await buildTestPages(outDir, pages);
    set.server = await startStageServer(outDir, scenes);
    set.browser = await launchChromium();
  }, 240_000);
  afterAll(async () => {
    await set.browser?.close();
    await set.server?.close();
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });
  return set;
}
