// Builds the library harness once and serves it from a fixed loopback origin
// (so storage survives reloads), then opens it in Chromium.
import { resolve } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchChromium } from '../../testing/browser';
import { startServiceTestServer, type ServiceTestServer } from '../../testing/service-test-server';

// An offset in the test port range that no other file starts a service on.
export const HARNESS_PORT = Number(process.env.LUMORA_TEST_PORT ?? 18000) + 5;

export interface Bundle {
  js: string;
  css: string;
}

let bundle: Promise<Bundle> | undefined;

/** The harness script and styles, built once per test run. */
export function libraryHarnessBundle(): Promise<Bundle> {
  bundle ??= buildHarness();
  return bundle;
}

async function buildHarness(): Promise<Bundle> {
  const { build } = await import('vite');
  const { default: react } = await import('@vitejs/plugin-react');
  // the JSX transform follows NODE_ENV, which the test runner sets to "test"
  const testEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  const output = await build({
    configFile: false,
    logLevel: 'silent',
    mode: 'production',
    plugins: [react()],
    root: resolve(__dirname, '../..'),
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      write: false,
      minify: false,
      cssCodeSplit: false,
      lib: { entry: resolve(__dirname, 'library-harness.tsx'), formats: ['es'], fileName: 'harness' },
      rollupOptions: { output: { inlineDynamicImports: true } },
    },
  });
  process.env.NODE_ENV = testEnv;
  const files = (Array.isArray(output) ? output : [output]).flatMap((r) => ('output' in r ? r.output : []));
  const entry = files.find((f) => f.type === 'chunk' && f.isEntry);
  const css = files.filter((f) => f.type === 'asset' && f.fileName.endsWith('.css')).map((f) => (f.type === 'asset' ? String(f.source) : ''));
  if (!entry || entry.type !== 'chunk') throw new Error('harness bundle not built');
  return { js: entry.code, css: css.join('\n') };
}

export interface LibraryPage {
  browser: Browser;
  context: BrowserContext;
  page: Page;
  origin: ServiceTestServer;
  url: string;
  close(): Promise<void>;
}

export async function openLibraryHarness(): Promise<LibraryPage> {
  const { js, css } = await libraryHarnessBundle();
  const origin = await startServiceTestServer(HARNESS_PORT);
  origin.route('GET', '/harness.js', (_req, res) => void res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(js));
  origin.route('GET', '/harness.css', (_req, res) => void res.writeHead(200, { 'Content-Type': 'text/css' }).end(css));
  origin.route('GET', '/', (_req, res) =>
    void res
      .writeHead(200, { 'Content-Type': 'text/html' })
      .end('<!doctype html><meta charset="utf-8"><link rel="stylesheet" href="/harness.css"><body><script type="module" src="/harness.js"></script>'),
  );
  const browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const url = `http://127.0.0.1:${HARNESS_PORT}/`;
  await page.goto(url);
  await page.waitForFunction(() => 'lumoraLibrary' in window);
  return {
    browser,
    context,
    page,
    origin,
    url,
    async close() {
      await browser.close();
      await origin.close();
    },
  };
}
