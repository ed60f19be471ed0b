import { expect, it } from 'vitest';
import { splatFromPhoto, syntheticPhoto } from '../testing/splat-scene';
import { useTestPages } from '../testing/test-pages';
import { installStageProbe, psnr, settled } from '../testing/stage-page';
import { MOVING_SPLATS } from './render-budget';

// Above the moving budget, so the software renderer here thins it while moving.
const SPLATS = 320 * 240;

const pages = useTestPages(new Map([['photo.splat', splatFromPhoto(syntheticPhoto(320, 240))]]));

type BudgetWindow = Window & { studio: { session: { viewer: { framesDrawn: number; drawnSplats: number; splatCount: number } } } };

it('draws a thinned scene while a move plays and every splat again at rest, the same picture as before', async () => {
  const page = await pages.browser.newPage({ viewport: { width: 768, height: 1100 }, reducedMotion: 'reduce' });
  await page.addInitScript(installStageProbe);
  await page.goto(`${pages.server.url}/studio/testing/harness.html?${new URLSearchParams({ url: '/scene/photo.splat', steady: '' })}`);
  await page.waitForSelector('.studio-viewer[data-scene-ready]', { timeout: 120_000 });
  const home = await settled(page);

  await page.locator('.move-tag[data-move=orbit]').click();
  // A frame drawn from the thinned copy.
  const moving = await page.evaluate(async () => {
    const viewer = (window as unknown as BudgetWindow).studio.session.viewer;
    const tick = () => new Promise((r) => requestAnimationFrame(r));
    while (viewer.drawnSplats === viewer.splatCount) await tick();
    const from = viewer.framesDrawn;
    while (viewer.framesDrawn === from) await tick();
    return { drawn: viewer.drawnSplats, total: viewer.splatCount };
  });
  expect(moving.total).toBe(SPLATS);
  expect(moving.drawn).toBeLessThan(MOVING_SPLATS * 1.01);

  await page.locator('.move-free').click();
  const frames = await page.evaluate(() => (window as unknown as BudgetWindow).studio.session.viewer.framesDrawn);
  const rested = await settled(page, frames);
  expect(await page.evaluate(() => (window as unknown as BudgetWindow).studio.session.viewer.drawnSplats)).toBe(SPLATS);
  expect(psnr(rested.rgba, home.rgba)).toBe(Infinity);
  await page.close();
}, 600_000);
