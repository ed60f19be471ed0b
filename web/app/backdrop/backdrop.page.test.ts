// The workspace backdrop in Chromium. The software renderer here picks the
// "low" tier, where no backdrop is mounted, so the tests choose "mid". The
// window is small so that every frame is cheap; the nav's controls are
// pressed by their events, whatever that small layout shows of them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContextOptions, Page } from 'playwright-core';
import { testPhoto } from '../../library/testing/develop';
import { launchChromium, serviceUrl } from '../../testing/browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

const VIEWPORT = { width: 360, height: 240 };

/** Chooses the tier and records every still/moving change of the backdrop's canvas. */
function recordBackdrop() {
  localStorage.setItem('nelva-perf-choice', 'mid');
  const frames: string[] = [];
  (window as unknown as { backdropFrames: string[] }).backdropFrames = frames;
  new MutationObserver((records) => {
    for (const record of records) {
      const target = record.target as HTMLElement;
      if (!target.classList?.contains('ray-backdrop')) continue;
      const frame = target.dataset.frame;
      if (frame && frame !== frames[frames.length - 1]) frames.push(frame);
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-frame'] });
}

async function enterWorkspace(options: BrowserContextOptions): Promise<Page> {
  const context = await browser.newContext({ viewport: VIEWPORT, ...options });
  const page = await context.newPage();
  await page.addInitScript(recordBackdrop);
  await page.goto(`${serviceUrl()}/?nointro`);
  await page.getByRole('button', { name: '直接进入' }).dispatchEvent('click');
  return page;
}

const canvas = (page: Page) => page.locator('canvas.ray-backdrop');
const state = (page: Page) =>
  canvas(page).evaluate((c: HTMLCanvasElement) => ({
    frame: c.dataset.frame,
    tone: c.dataset.tone,
    level: c.dataset.level,
    fps: c.dataset.fps,
    shown: c.hasAttribute('data-shown'),
    running: document.documentElement.hasAttribute('data-ray-backdrop'),
    standIn: getComputedStyle(document.body, '::before').display,
  }));
const frames = (page: Page) => page.evaluate(() => (window as unknown as { backdropFrames: string[] }).backdropFrames);
/** The last still/moving change, once another than `count` changes have been recorded. */
const lastFrameAfter = async (page: Page, count: number) => {
  const seen = await frames(page);
  return seen.length > count ? seen[seen.length - 1] : undefined;
};
const tab = (page: Page, name: string) => page.getByRole('button', { name, exact: true }).first().dispatchEvent('click');

/** Mean brightness (0..255) of a patch of the window where only the backdrop shows. */
async function backdropBrightness(page: Page): Promise<number> {
  const png = await page.screenshot({ clip: { x: VIEWPORT.width - 40, y: VIEWPORT.height - 24, width: 16, height: 16 } });
  return page.evaluate(async (data) => {
    const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
    const context = new OffscreenCanvas(image.width, image.height).getContext('2d')!;
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    let sum = 0;
    for (let i = 0; i < pixels.length; i += 4) sum += (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3;
    return sum / (pixels.length / 4);
  }, png.toString('base64'));
}

describe('workspace backdrop', () => {
  it('shows a still frame under reduced motion, hides the CSS stand-in and re-colours it with the theme', async () => {
    const page = await enterWorkspace({ reducedMotion: 'reduce' });
    await expect.poll(() => state(page)).toEqual({
      frame: 'still',
      tone: 'light',
      level: '0',
      fps: undefined, // the mid tier's ladder paces by time, not by display frames
      shown: true,
      running: true,
      standIn: 'none',
    });
    const light = await backdropBrightness(page);
    await page.getByRole('button', { name: '切换到深色主题' }).dispatchEvent('click');
    await expect.poll(async () => (await state(page)).tone).toBe('dark');
    const dark = await backdropBrightness(page);
    expect(light).toBeGreaterThan(180);
    expect(dark).toBeLessThan(70);
    expect(await frames(page)).toEqual(['still']);
    await page.context().close();
  });

  it('moves in the workspace and holds a still frame in the studio and while a photo is developed', async () => {
    const page = await enterWorkspace({});
    await expect.poll(() => lastFrameAfter(page, 0)).toBe('moving');

    await tab(page, '工作室');
    await expect.poll(() => lastFrameAfter(page, 1)).toBe('still');
    await tab(page, '创作');
    await expect.poll(() => lastFrameAfter(page, 2)).toBe('moving');

    // The upload is held at the page, so the development runs until the page closes.
    await page.route('**/generate', () => undefined);
    await page.locator('.create-page input[type=file]').setInputFiles({ name: 'photo.jpg', mimeType: 'image/jpeg', buffer: testPhoto() });
    await expect.poll(() => lastFrameAfter(page, 3)).toBe('still');
    expect((await state(page)).level).not.toBe('frozen');
    await page.context().close();
  });
});
