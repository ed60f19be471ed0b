import { expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { splatFromPhoto, syntheticPhoto } from '../testing/splat-scene';
import { useTestPages } from '../testing/test-pages';
import { drawCounts, installStageProbe, psnr, settled, type Capture } from '../testing/stage-page';

// Above the moving budget, so the software renderer here thins it while moving.
const pages = useTestPages(new Map([['photo.splat', splatFromPhoto(syntheticPhoto(320, 240))]]));

type StillWindow = Window & {
  studio: { session: { viewer: { framesDrawn: number; drawnSplats: number; splatCount: number; render(): void } } };
  stageProbe: { read(): unknown };
  wholeFrames: unknown[];
};

/** Both a software renderer and this integrated GPU get the "low" tier, so both stages have the same size. */
const INTEGRATED_GPU = 'ANGLE (Intel, Intel(R) UHD Graphics 620 Direct3D11 vs_5_0 ps_5_0, D3D11)';

/** Runs in the page first: WebGL names `name` as its renderer. */
function reportRenderer(name: string): void {
  const UNMASKED_RENDERER = 0x9246;
  for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    const get = proto.getParameter;
    proto.getParameter = function (this: WebGLRenderingContext, p: number) {
      return p === UNMASKED_RENDERER ? name : get.call(this, p);
    } as typeof get;
  }
}

async function openStill(renderer?: string): Promise<{ page: Page; home: Capture }> {
  const page = await pages.browser.newPage({ viewport: { width: 768, height: 1100 }, reducedMotion: 'reduce' });
  if (renderer) await page.addInitScript(reportRenderer, renderer);
  await page.addInitScript(installStageProbe);
  await page.goto(`${pages.server.url}/studio/testing/harness.html?${new URLSearchParams({ url: '/scene/photo.splat', steady: '' })}`);
  await page.waitForSelector('.studio-viewer[data-scene-ready]', { timeout: 120_000 });
  return { page, home: await settled(page) };
}

it('draws the scene as one plain draw on a software renderer, the same picture as the instanced draw of a GPU', async () => {
  const software = await openStill();
  const gpu = await openStill(INTEGRATED_GPU);
  expect(await drawCounts(software.page)).toMatchObject({ instanced: 0, splats: expect.any(Number) });
  expect((await drawCounts(software.page)).splats).toBeGreaterThan(0);
  expect((await drawCounts(gpu.page)).instanced).toBeGreaterThan(0);
  expect(software.home.width).toBe(gpu.home.width);
  expect(psnr(software.home.rgba, gpu.home.rgba)).toBe(Infinity);
  await software.page.close();
  await gpu.page.close();
}, 600_000);

it('after a move shows the whole scene only once it is ready: every whole frame is the still picture', async () => {
  const { page, home } = await openStill();
  await page.locator('.move-tag[data-move=orbit]').click();
  // Once the thinned copy is on screen, keep every frame that claims the whole scene.
  await page.evaluate(async () => {
    const w = window as unknown as StillWindow;
    const viewer = w.studio.session.viewer;
    const tick = () => new Promise((r) => requestAnimationFrame(r));
    while (viewer.drawnSplats === viewer.splatCount) await tick();
    w.wholeFrames = [];
    const render = viewer.render.bind(viewer);
    viewer.render = () => {
      render();
      if (viewer.drawnSplats === viewer.splatCount) w.wholeFrames.push(w.stageProbe.read());
    };
  });
  const frames = await page.evaluate(() => (window as unknown as StillWindow).studio.session.viewer.framesDrawn);
  await page.locator('.move-free').click();
  const rested = await settled(page, frames);
  const whole = await page.evaluate(() => (window as unknown as StillWindow).wholeFrames.length);
  expect(whole).toBeGreaterThan(0);
  for (let i = 0; i < whole; i++) {
    const { width, data } = await page.evaluate((i) => (window as unknown as StillWindow).wholeFrames[i] as { width: number; data: string }, i);
    const same = width === rested.width && psnr(new Uint8Array(Buffer.from(data, 'base64')), rested.rgba) === Infinity;
    expect({ frame: i, width, same }).toEqual({ frame: i, width: rested.width, same: true });
  }
  expect(psnr(rested.rgba, home.rgba)).toBe(Infinity);
  await page.close();
}, 600_000);
