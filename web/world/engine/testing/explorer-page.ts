// Drives the built explorer module in Chromium: a blank page on the service's
// origin imports /world/engine.js, and the test worlds are served by routes.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page, Route } from 'playwright-core';
import { serviceUrl } from '../../../testing/browser';

export const BLANK = '/world-test/blank.html';

export type Fixture = Buffer | number | 'drop';

/**
 * Routes /fixtures/<name> to the generated files; `overrides` answer with other
 * bytes, a status or a dropped connection. With `site`, the module itself is
 * served from that built site instead of the running service.
 */
export async function openExplorerPage(browser: Browser, dir: string, overrides: Record<string, Fixture> = {}, site?: string) {
  const page = await browser.newPage({ viewport: { width: 480, height: 320 } });
  const requests: string[] = [];
  const warnings: string[] = [];
  page.on('console', (m) => {
    if (m.type() === 'warning' || m.type() === 'error') warnings.push(m.text());
  });
  await page.route(`**${BLANK}`, (route) =>
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><body style="margin:0"><div id="host" style="width:480px;height:320px"></div><input id="field"><script>window.__load = (u) => import(u)</script></body>' }),
  );
  await page.route('**/fixtures/**', (route: Route) => {
    const name = new URL(route.request().url()).pathname.split('/').pop()!;
    requests.push(name);
    const override = overrides[name];
    if (override === 'drop') return route.abort('connectionreset');
    if (typeof override === 'number') return route.fulfill({ status: override, body: '' });
    return route.fulfill({ status: 200, contentType: 'application/octet-stream', body: override ?? readFileSync(join(dir, name)) });
  });
  if (site) {
    const engine = readFileSync(join(site, 'world/engine.js'));
    await page.route('**/world/engine.js*', (route) => route.fulfill({ contentType: 'text/javascript', body: engine }));
  }
  await page.goto(serviceUrl() + BLANK);
  return { page, requests, warnings };
}

/** Starts an engine in #host with the given options (callbacks record into window.__log). */
export async function startEngine(page: Page, options: Record<string, unknown>): Promise<void> {
  await page.evaluate(async (opts) => {
    const w = window as unknown as Record<string, unknown>;
    const engineModule = await (w.__load as (u: string) => Promise<any>)('/world/engine.js?v=3');
    const log: { event: string; value?: unknown }[] = [];
    w.__log = log;
    const record = (event: string) => (value?: unknown) =>
      log.push({ event, value: value instanceof Error ? value.message : value });
    w.__engine = engineModule.createWorldEngine({
      container: document.getElementById('host'),
      pixelRatio: 1,
      ...opts,
      onProgress: record('progress'),
      // "ready" records whether a frame with the sorted splats was already on screen.
      onReady: () => log.push({ event: 'ready', value: (w.__engine as { __debug: { sortedFrameDrawn: boolean } }).__debug.sortedFrameDrawn }),
      onError: record('error'),
      onQuality: record('quality'),
      onFirstMove: record('firstMove'),
      onStats: record('stats'),
    });
  }, options);
}

export const debugOf = (page: Page) =>
  page.evaluate(() => (window as unknown as { __engine: { __debug: Record<string, unknown> } }).__engine.__debug);

export const logOf = (page: Page) =>
  page.evaluate(() => (window as unknown as { __log: { event: string; value?: unknown }[] }).__log);

/** Waits until the engine's log holds an event of this name. */
export async function waitForEvent(page: Page, event: string, timeout = 90_000) {
  await page.waitForFunction((e) => ((window as unknown as { __log?: { event: string }[] }).__log ?? []).some((x) => x.event === e), event, {
    timeout,
  });
}

export async function waitForDebug(page: Page, check: string, timeout = 90_000) {
  await page.waitForFunction(new Function(`const d = window.__engine.__debug; return ${check};`) as () => boolean, undefined, {
    timeout,
  });
}
