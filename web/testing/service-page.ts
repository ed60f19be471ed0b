/**
 * Page-test support for the service client: bundles `service-harness.ts` once,
 * serves it with a blank page from a real test server (the page's origin) and
 * opens it in Chromium. In the page, `window.lumora` holds the modules.
 */
import { resolve } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchChromium } from './browser';
import { startServiceTestServer, type ServiceTestServer } from './service-test-server';

let bundle: Promise<string> | undefined;

async function buildHarness(): Promise<string> {
  const { build } = await import('vite');
  // The JSX transform follows NODE_ENV, which the test runner sets to "test".
  const runnerEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  const output = await build({
    configFile: false,
    logLevel: 'silent',
    mode: 'production',
    root: resolve(__dirname, '..'),
    define: { 'process.env.NODE_ENV': JSON.stringify('production') },
    build: {
      write: false,
      minify: false,
      lib: { entry: resolve(__dirname, 'service-harness.ts'), formats: ['es'], fileName: 'harness' },
    },
  }).finally(() => {
    process.env.NODE_ENV = runnerEnv;
  });
  const results = Array.isArray(output) ? output : [output];
  for (const result of results) {
    if (!('output' in result)) continue;
    const chunk = result.output.find((item) => item.type === 'chunk' && item.isEntry);
    if (chunk && chunk.type === 'chunk') return chunk.code;
  }
  throw new Error('harness bundle not built');
}

export interface HarnessPage {
  browser: Browser;
  context: BrowserContext;
  page: Page;
  /** The server the page comes from; tests add routes and files to it. */
  origin: ServiceTestServer;
  close(): Promise<void>;
}

export async function openHarnessPage(): Promise<HarnessPage> {
  bundle ??= buildHarness();
  const code = await bundle;
  const origin = await startServiceTestServer();
  origin.route('GET', '/harness.js', (_req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(code);
  });
  origin.route('GET', '/', (_req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><meta charset="utf-8"><script type="module" src="/harness.js"></script>');
  });
  const browser = await launchChromium();
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  const page = await context.newPage();
  await page.goto(origin.url + '/');
  await page.waitForFunction(() => 'lumora' in window);
  return {
    browser,
    context,
    page,
    origin,
    async close() {
      await browser.close();
      await origin.close();
    },
  };
}
