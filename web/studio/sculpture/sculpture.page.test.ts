import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { serviceUrl } from '../../testing/browser';
import { developPhoto, encodePng } from '../testing/develop-photo';
import { syntheticPhoto } from '../testing/splat-scene';
import { SCULPTURE_PAGES, useTestPages } from '../testing/test-pages';
import { packStrokes } from './stroke-data';

const pages = useTestPages(new Map(), SCULPTURE_PAGES);
const LONG = { timeout: 480_000 };
/** For states that follow at once, given room on a busy machine. */
const SOON = { timeout: 30_000 };
/** The small prepared sculptures every build makes. */
const PREPARED = path.resolve(process.env.BUILD ?? 'build', 'sculptures', 'test');

/** Records every WebGL2 context the page makes and every label the sculpture button shows. */
function recordPage() {
  const contexts: WebGL2RenderingContext[] = [];
  const labels = new Set<string>();
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
    const made = (getContext as (...a: unknown[]) => RenderingContext | null).call(this, kind, ...rest);
    if (kind === 'webgl2' && made) contexts.push(made as WebGL2RenderingContext);
    return made;
  } as typeof getContext;
  new MutationObserver(() => {
    const text = document.querySelector('.sculpture-button')?.textContent;
    if (text) labels.add(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });
  Object.assign(window, {
    buttonLabels: () => [...labels],
    /** Contexts of canvases gone from the page that still hold their GPU context. */
    orphanContexts: () => contexts.filter((gl) => !(gl.canvas as HTMLCanvasElement).isConnected && !gl.isContextLost()).length,
  });
}

async function openPage(query: string): Promise<Page> {
  const page = await pages.browser.newPage({ viewport: { width: 900, height: 700 }, reducedMotion: 'reduce' });
  await page.addInitScript(() => localStorage.setItem('nelva-perf-choice', 'high'));
  await page.addInitScript(recordPage);
  await page.goto(`${pages.server.url}/studio/sculpture/testing/harness.html?${query}`);
  return page;
}

/** Share of the stage's pixels that differ clearly from its top-left corner (the page behind the lines). */
async function drawnShare(page: Page): Promise<number> {
  const shot = await page.locator('.line-sculpture-stage').screenshot();
  return page.evaluate(async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const g = canvas.getContext('2d')!;
    g.drawImage(image, 0, 0);
    const px = g.getImageData(0, 0, image.width, image.height).data;
    let differing = 0;
    for (let i = 0; i < px.length; i += 4) {
      if (Math.abs(px[i] - px[0]) + Math.abs(px[i + 1] - px[1]) + Math.abs(px[i + 2] - px[2]) > 40) differing++;
    }
    return differing / (px.length / 4);
  }, shot.toString('base64'));
}

const studioCamera = (page: Page) =>
  page.evaluate(() => {
    const { camera } = (window as unknown as { studio: { session: { viewer: { camera: { position: { toArray(): number[] }; fov: number } } } } }).studio.session.viewer;
    return { position: camera.position.toArray(), fov: camera.fov };
  });

describe('line sculpture in Chromium', () => {
  it('is made from a developed work, opens as a dialog, flies to a view and closes leaving no GPU context', async () => {
    const { viewerUrl } = await developPhoto(serviceUrl(), encodePng(syntheticPhoto(120, 80)));
    const page = await openPage(new URLSearchParams({ url: viewerUrl, format: 'splat', steady: '' }).toString());
    await page.waitForSelector('.studio-viewer[data-scene-ready]', LONG);
    const before = await studioCamera(page);
    const button = page.locator('.sculpture-button');
    await expect.poll(() => button.textContent(), SOON).toBe('生成线雕');

    await button.click();
    const dialog = page.getByRole('dialog', { name: '线的雕塑' });
    await dialog.waitFor(LONG);
    await page.waitForSelector('.line-sculpture[data-mode="live"]:not([data-loading]) canvas', LONG);
    const labels = await page.evaluate(() => (window as unknown as { buttonLabels(): string[] }).buttonLabels());
    expect(labels).toContain('正在取景…');
    expect(labels.some((l) => /^正在铺线 \d+%$/.test(l))).toBe(true);
    expect(await studioCamera(page)).toEqual(before);

    const views = dialog.getByRole('radiogroup', { name: '视角' });
    await expect.poll(() => views.getByRole('radio', { checked: true }).textContent(), SOON).toBe('视角 1');
    // Tab and Shift+Tab go round the view control and the close button, never behind the dialog
    const focused = () => page.evaluate(() => document.activeElement?.closest('[role="dialog"]') ? document.activeElement.textContent : null);
    const stops: (string | null)[] = [];
    for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      stops.push(await focused());
    }
    expect(stops).toEqual(['视角 1', '×', '视角 1', '×', '视角 1', '×']);
    await views.getByRole('radio', { name: '视角 3' }).click();
    await expect.poll(() => views.getByRole('radio', { checked: true }).textContent(), LONG).toBe('视角 3');

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', ...SOON });
    await expect.poll(() => page.evaluate(() => (window as unknown as { orphanContexts(): number }).orphanContexts()), SOON).toBe(0);
    expect(await button.textContent()).toBe('重新生成');
    await page.getByRole('button', { name: '打开' }).click();
    await page.getByRole('button', { name: '关闭' }).click();
    await dialog.waitFor({ state: 'detached', ...SOON });
    await page.close();
  }, 1_200_000);

  it("draws a prepared sculpture the build made, and shows the other scene's still when its stroke file is cut short", async () => {
    // A small stage: the software renderer here draws every line of it.
    const page = await pages.browser.newPage({ viewport: { width: 560, height: 520 } });
    await page.addInitScript(() => localStorage.setItem('nelva-perf-choice', 'high'));
    await page.route('**/sculpture/*', (route) => {
      const name = path.basename(new URL(route.request().url()).pathname);
      const body = readFileSync(path.join(PREPARED, name));
      return route.fulfill({ body: name === 'yozakura.bin' ? body.subarray(0, body.length - 1) : body });
    });
    await page.goto(`${pages.server.url}/studio/sculpture/testing/harness.html?home`);
    await page.waitForSelector('.line-sculpture[data-mode="live"]:not([data-loading]) canvas', LONG);
    await expect.poll(() => drawnShare(page), LONG).toBeGreaterThan(0.25);

    await page.getByRole('radiogroup', { name: '场景' }).getByRole('radio', { name: '秋叶' }).click();
    await page.waitForSelector('.line-sculpture[data-mode="static"]', LONG);
    const picture = page.getByRole('img', { name: '由彩色短线拼成的秋日落叶' });
    const built = JSON.parse(readFileSync(path.join(PREPARED, 'yozakura.json'), 'utf8'));
    await expect.poll(() => picture.evaluate((img: HTMLImageElement) => img.naturalWidth), SOON).toBe(built.width);
    expect(await page.locator('.line-sculpture canvas').count()).toBe(0);
    await page.close();
  }, 900_000);

  it('shows the still picture for a damaged stroke file', async () => {
    const stroke = { view: 1, xyz: Float64Array.of(0, 0, 0, 0.5, 0.5, 0.5), rgb: new Uint8Array(6).fill(180) };
    const { meta, bin } = packStrokes([stroke], 64, 40);
    const still = encodePng(syntheticPhoto(32, 20));
    const page = await pages.browser.newPage({ viewport: { width: 900, height: 700 } });
    await page.addInitScript(() => localStorage.setItem('nelva-perf-choice', 'high'));
    // Whole in length and table, but the stroke claims a fourth view.
    const damaged = Buffer.from(bin);
    damaged[4 * (meta.strokes + 1)] = 3;
    const served: string[] = [];
    await page.route('**/sculpture/louvre.json', (r) => r.fulfill({ json: { ...meta, bin: 'louvre.bin' } }));
    await page.route('**/sculpture/louvre.bin', (r) => {
      served.push('bin');
      return r.fulfill({ body: damaged });
    });
    await page.route('**/sculpture/louvre-still.webp', (r) => r.fulfill({ body: still, contentType: 'image/png' }));
    await page.goto(`${pages.server.url}/studio/sculpture/testing/harness.html?home`);
    await page.waitForSelector('.line-sculpture[data-mode="static"]', LONG);
    const picture = page.getByRole('img', { name: '由彩色短线拼成的湖畔木台' });
    await expect.poll(() => picture.evaluate((img: HTMLImageElement) => img.naturalWidth), SOON).toBe(32);
    expect(served).toEqual(['bin']);
    expect(await page.locator('.line-sculpture canvas').count()).toBe(0);
    await page.close();
  }, 240_000);
});
