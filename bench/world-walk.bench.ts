// First frame of a generated world: in the world view after "走进世界 →"
// (with the world cache cold, and again warm), against the same files loaded
// by the explorer engine on a bare page, in the same run, on a service of
// its own that generates worlds without a minimum time.
// Run by hand: npx vitest run --config bench/vitest.bench.config.ts bench/world-walk.bench.ts
import { resolve } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchChromium } from '../web/testing/browser';
import { startReferenceService, type ReferenceService } from '../web/testing/reference-service';
import { developInStudio, openProduct } from '../web/world/testing/world-page';

const VIEWPORT = { width: 960, height: 640 };
const dist = resolve(__dirname, '..', process.env.LUMORA_DIST ?? 'dist');
let service: ReferenceService;
let browser: Browser;

beforeAll(async () => {
  service = await startReferenceService(Number(process.env.LUMORA_TEST_PORT ?? 18000) + 9, ['--web', dist, '--world']);
  process.env.LUMORA_SERVICE_URL = service.url;
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

const clearWorldCache = (page: Page) => page.evaluate(() => caches.delete('lm-world-v1'));

/** Milliseconds from the click on "走进世界 →" until the world view is ready. */
async function openWalk(page: Page): Promise<number> {
  const started = Date.now();
  await page.locator('#world-card').getByRole('button', { name: '走进世界 →' }).last().click();
  const walk = page.getByRole('dialog', { name: '走进世界' });
  await walk.getByRole('button', { name: '截图' }).and(page.locator(':enabled')).waitFor();
  const ms = Date.now() - started;
  await page.keyboard.press('Escape');
  await walk.waitFor({ state: 'detached' });
  return ms;
}

/** Milliseconds until the engine alone, full window on a blank page of the same origin, is ready with the same files. */
async function bareViewer(context: BrowserContext, assets: unknown, quality: string): Promise<number> {
  const page = await context.newPage();
  // A document the service itself serves, so the page counts as local like the world view's.
  await page.goto(`${service.url}/healthz`);
  const ms = await page.evaluate(
    async ({ assets, quality }) => {
      const host = Object.assign(document.createElement('div'), { id: 'host' });
      host.style.cssText = 'position:fixed;inset:0';
      document.body.append(host);
      const started = performance.now();
      const load = new Function('url', 'return import(url)') as (url: string) => Promise<any>;
      const engine = await load('/world/engine.js?v=3');
      await new Promise<void>((ready, fail) =>
        engine.createWorldEngine({ container: document.getElementById('host'), assets, quality, startQuality: quality, pixelRatio: 1, onReady: ready, onError: fail }),
      );
      return performance.now() - started;
    },
    { assets, quality },
  );
  await page.close();
  return ms;
}

it('first frame in the world view against a bare viewer', async () => {
  const { context, page } = await openProduct(browser, service.url, VIEWPORT);
  await developInStudio(page);
  const card = page.locator('#world-card');
  await card.getByRole('radio', { name: /速写/ }).click();
  await card.getByRole('button', { name: '✦ 创建场景' }).click();
  await card.getByRole('heading', { name: '世界已生成。' }).waitFor({ timeout: 600_000 });
  const world = await page.evaluate(() => Object.values(JSON.parse(localStorage.getItem('nelva-world-v1')!))[0] as { world: { splats: Record<string, string>; collider?: string } });

  await clearWorldCache(page);
  const walkCold = await openWalk(page);
  const walkWarm = await openWalk(page);
  await context.close();
  const assets = { splats: world.world.splats, format: 'spz', collider: world.world.collider, coordinate: 'opencv' };
  const fresh = await browser.newContext({ viewport: VIEWPORT });
  const bareCold = await bareViewer(fresh, assets, '100k');
  const bareWarm = await bareViewer(fresh, assets, '100k');
  await fresh.close();
  console.log(
    `world view first frame (100k level, software WebGL, ${VIEWPORT.width}×${VIEWPORT.height}): ` +
      `after "走进世界 →" ${walkCold} ms with a cold world cache, ${walkWarm} ms warm; ` +
      `bare viewer ${bareCold.toFixed(0)} ms cold, ${bareWarm.toFixed(0)} ms warm ` +
      `(world view at ${(walkCold / bareCold).toFixed(2)}× cold, ${(walkWarm / bareWarm).toFixed(2)}× warm)`,
  );
});
