// The overview page in real Chromium: the scene wall's filters and folder,
// a demo video that fails, the workflow's controls, the invitation on the low
// tier and with reduced motion, and the way to the create page.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContextOptions, Page } from 'playwright-core';
import { launchChromium, serviceUrl } from '../testing/browser';

const SCENE_DIR = path.resolve(process.env.BUILD ?? 'build', 'scenes', 'test');
const DEADLINE = { timeout: 90_000 };

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

/**
 * Opens the workspace on the overview with the render tier chosen; wall tiles
 * come from the test scenes' posters and the orbit demo's video fails.
 */
async function openOverview(tier: string, options: BrowserContextOptions = {}): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...options });
  await context.addInitScript((choice) => localStorage.setItem('nelva-perf-choice', choice), tier);
  const page = await context.newPage();
  await page.route('**/demo/demo-orbit.mp4', (route) => route.fulfill({ status: 404, body: '' }));
  await page.route('**/scene/wall/*.webp', (route) => {
    const poster = path.join(SCENE_DIR, `${path.basename(new URL(route.request().url()).pathname, '.webp')}-1440-v1.webp`);
    if (!existsSync(poster)) return route.fallback();
    return route.fulfill({ status: 200, contentType: 'image/webp', body: readFileSync(poster) });
  });
  await page.goto(`${serviceUrl()}/?nointro`);
  await page.getByRole('button', { name: '直接进入' }).click();
  await page.locator('.showcase-workspace:not([inert]) .overview').waitFor(DEADLINE);
  return page;
}

const hiddenTiles = (page: Page) =>
  page.locator('.wall-tile[data-hidden]').evaluateAll((tiles) => tiles.map((t) => (t as HTMLElement).dataset.tile));

describe('overview page', () => {
  it('filters the wall, opens a card, survives a failing demo video and leads to the create page', async () => {
    const page = await openOverview('low');
    const demo = page.locator('.camera-demo');
    await demo.scrollIntoViewIfNeeded();
    await expect.poll(() => page.locator('.camera-demo-notice').textContent(), DEADLINE).toBe('视频暂不可用，正在展示预览图');
    expect(await page.locator('.camera-demo-layer[data-demo="orbit"] img').getAttribute('src')).toBe('/demo/demo-orbit-v1.webp');
    await page.getByRole('radio', { name: '缓推' }).click();
    await expect.poll(() => demo.getAttribute('data-current')).toBe('dolly');
    expect(await page.locator('.camera-demo-layer[data-shown]').getAttribute('data-demo')).toBe('dolly');

    const workflow = page.locator('.workflow-preview');
    await page.getByRole('button', { name: '暂停流程自动播放' }).click();
    await expect.poll(() => workflow.getAttribute('data-playing')).toBe('false');
    await workflow.getByRole('button', { name: '运镜' }).click();
    await expect.poll(() => workflow.getAttribute('aria-label')).toBe('交互流程示意：为场景编排镜头，再导出成片。');

    const wall = page.locator('.scene-wall');
    await wall.getByRole('button', { name: '海岸' }).click();
    await expect.poll(() => hiddenTiles(page)).toEqual(['victoria', 'yozakura', 'louvre', 'london', 'seine']);
    await wall.getByRole('button', { name: '打开 水边木台' }).focus();
    await page.keyboard.press('Enter');
    await page.locator('.wall-tile[data-tile="louvre"][data-flash]:not([data-hidden])').waitFor(DEADLINE);
    expect(await hiddenTiles(page)).toEqual([]);
    expect(await wall.getByRole('button', { name: '全部' }).getAttribute('aria-pressed')).toBe('true');

    expect(await page.locator('.glass-invite').getAttribute('data-variant')).toBe('static');
    expect(await page.locator('.glass-invite .invite-label').count()).toBe(0);
    await page.locator('.glass-invite').getByRole('button', { name: /上传照片/ }).click();
    await expect.poll(() => page.locator('.nav-tabs [aria-current="page"]').innerText()).toBe('创作');
    await page.context().close();
  });

  it('with reduced motion shows every section still and the invitation without glass', async () => {
    const page = await openOverview('high', { reducedMotion: 'reduce' });
    for (const section of ['.overview-hero', '.camera-demo', '.workflow-preview', '.overview-compute', '.scene-wall', '.glass-invite', '.overview-footer']) {
      await page.locator(section).waitFor(DEADLINE);
    }
    expect(await page.locator('.overview-headline').getAttribute('class')).toContain('is-ready');
    expect(await page.locator('.workflow-preview').getAttribute('data-playing')).toBe('false');
    expect(await page.locator('.folder-word').getAttribute('data-written')).toBe('true');
    expect(await page.locator('.glass-invite').getAttribute('data-variant')).toBe('static');
    await page.context().close();
  });
});
