import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { serviceUrl } from '../testing/browser';
import { developPhoto, encodePng } from './testing/develop-photo';
import { splatFromPhoto, syntheticPhoto } from './testing/splat-scene';
import { useTestPages } from './testing/test-pages';
import {
  awayFromHome, capture, drawCounts, firstFrame, framesDrawn, installStageProbe, psnr, psnrAgainstPhoto, settled, waitFrames, type Capture,
} from './testing/stage-page';

const photo = syntheticPhoto(120, 80);
const scenes = new Map([
  ['photo.splat', splatFromPhoto(photo)],
  ['broken.ply', new TextEncoder().encode('ply\nformat nonsense\nend_header\n')],
]);

const pages = useTestPages(scenes);

interface OpenOptions {
  scene?: string;
  format?: 'ply' | 'splat';
  reducedMotion?: boolean;
  theme?: 'light' | 'dark';
}

async function open({ scene = '/scene/photo.splat', format = 'splat', reducedMotion = true, theme = 'light' }: OpenOptions = {}) {
  const page = await pages.browser.newPage({ viewport: { width: 768, height: 1100 }, reducedMotion: reducedMotion ? 'reduce' : 'no-preference' });
  await page.addInitScript(installStageProbe);
  const q = new URLSearchParams({ url: scene, format, theme, steady: '' });
  await page.goto(`${pages.server.url}/studio/testing/harness.html?${q}`);
  return page;
}

/** Draws made while `action` runs and until the stage is at rest again with a frame drawn, or for 8 frames when `drawsFrame` is false. */
async function drawsDuring(page: Page, action: () => Promise<void>, drawsFrame = true) {
  const before = await drawCounts(page);
  const frames = await framesDrawn(page);
  await action();
  if (drawsFrame) await settled(page, frames);
  else await waitFrames(page, 8);
  const after = await drawCounts(page);
  return { splats: after.splats - before.splats, passes: after.passes - before.passes };
}

async function openReady(options?: OpenOptions): Promise<Page> {
  const page = await open(options);
  await page.waitForSelector('.studio-viewer[data-scene-ready]');
  return page;
}

// Loading a scene under software WebGL is slow, so one page serves the
// checks that do not need a fresh load; they run in order.
describe('studio stage in Chromium', () => {
  let page: Page;
  let home: Capture;
  let first: Capture;
  beforeAll(async () => {
    page = await openReady();
    home = await settled(page);
    first = await firstFrame(page);
  }, 300_000);
  afterAll(() => page?.close());

  it('shows the home pose at once under reduced motion', () => {
    expect(psnr(first.rgba, home.rgba)).toBeGreaterThan(40);
  });

  it('renders the home pose as the photo the scene came from', async () => {
    const root = page.locator('.studio-viewer');
    expect(await root.getAttribute('data-scene-points')).toBe(String(photo.width * photo.height));
    expect(await root.getAttribute('data-scene-bytes')).toBe(String(scenes.get('photo.splat')!.length));
    const { psnr: db, box } = psnrAgainstPhoto(home, photo);
    expect(box.w).toBeGreaterThan(100);
    expect(db).toBeGreaterThanOrEqual(25);
  });

  it('draws nothing at rest, and redraws a particle-size change without regenerating the splats', async () => {
    await settled(page);
    expect(await drawsDuring(page, async () => undefined, false)).toEqual({ splats: 0, passes: 0 });
    const size = page.getByLabel('粒子大小');
    const resized = await drawsDuring(page, () => size.fill('2.2'));
    expect(resized.splats).toBeGreaterThan(0);
    expect(resized.passes).toBe(0);
    expect(psnr((await capture(page)).rgba, home.rgba)).toBeLessThan(40);
    const frames = await framesDrawn(page);
    await size.fill('1');
    expect(psnr((await settled(page, frames)).rgba, home.rgba)).toBeGreaterThan(40);
  });

  it('moves the camera for a ticked move and returns home on 自由', async () => {
    const orbit = page.getByRole('button', { name: '环绕' });
    await orbit.click();
    try {
      // The orbit swings 0.22 to each side of home.
      expect(psnr((await awayFromHome(page, 0.2)).rgba, home.rgba)).toBeLessThan(30);
    } finally {
      await orbit.click();
      await page.getByRole('button', { name: '自由', exact: true }).click();
    }
    expect(psnr((await settled(page)).rgba, home.rgba)).toBeGreaterThan(40);
  });

  it('ignores fly keys with Ctrl held and while typing in an input', async () => {
    await page.keyboard.down('Control');
    await page.keyboard.down('KeyS');
    await waitFrames(page, 3);
    await page.keyboard.up('KeyS');
    await page.keyboard.up('Control');
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'typing';
      document.body.prepend(input);
    });
    await page.focus('#typing');
    await page.keyboard.down('KeyW');
    await waitFrames(page, 3);
    await page.keyboard.up('KeyW');
    await page.evaluate(() => document.getElementById('typing')!.remove());
    expect(psnr((await settled(page)).rgba, home.rgba)).toBeGreaterThan(40);
  });

  it('holding W during a solo preview flies on from the current view', async () => {
    await page.getByRole('button', { name: '横移' }).click();
    // The sweep moves 0.25 to each side of home.
    await awayFromHome(page, 0.2);
    await page.keyboard.down('KeyW');
    await expect.poll(() => page.locator('[data-move="sweep"]').getAttribute('data-live')).toBeNull();
    await page.keyboard.up('KeyW');
    const a = await settled(page);
    const b = await settled(page);
    // The preview no longer drives the camera, and it did not snap back home.
    expect(psnr(a.rgba, b.rgba)).toBeGreaterThan(40);
    expect(psnr(a.rgba, home.rgba)).toBeLessThan(30);
    await page.getByRole('button', { name: '清除勾选' }).click();
  });

  it('hands the live preview back to the last ticked move, then to 自由', async () => {
    const tag = (id: string) => page.locator(`[data-move="${id}"]`);
    await tag('orbit').click();
    await tag('push').click();
    await expect.poll(() => tag('push').getAttribute('data-live')).toBe('true');
    await tag('push').click();
    await expect.poll(() => tag('orbit').getAttribute('data-live')).toBe('true');
    expect(await page.locator('.rig-hint').first().innerText()).toBe('已勾选：环绕');
    await tag('orbit').click();
    await expect.poll(() => page.getByRole('button', { name: '自由', exact: true }).getAttribute('data-active')).toBe('true');
    expect(await tag('orbit').getAttribute('aria-pressed')).toBe('false');
  });

  it('removes the last two chips on Backspace pressed twice', async () => {
    for (const name of ['环绕', '缓推', '横移']) await page.getByRole('button', { name }).click();
    await page.getByRole('button', { name: /加入序列/ }).click();
    const field = page.getByRole('group', { name: '运镜序列，按退格删除最后一段' });
    await expect.poll(() => field.locator('.sequence-chip').allTextContents()).toEqual(['1环绕×', '2缓推×', '3横移×']);
    await expect.poll(() => page.locator('.sequence-total').innerText()).toBe('总长 ≈ 26s');
    await field.focus();
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    // Leaving chips shrink away first; software WebGL keeps the page busy meanwhile.
    await expect.poll(() => field.locator('.sequence-chip').allTextContents(), { timeout: 15_000 }).toEqual(['1环绕×']);
  });

  it('reports a lost WebGL context', async () => {
    await page.evaluate(() => {
      const canvas = document.querySelector<HTMLCanvasElement>('.studio-canvas-host canvas')!;
      canvas.getContext('webgl2')!.getExtension('WEBGL_lose_context')!.loseContext();
    });
    await expect
      .poll(() => page.getByRole('alert').innerText())
      .toContain('浏览器的三维画面被系统暂停了。请关闭其他占用内存的页面后重试，已保存的完整场景仍可使用。');
  });
});

describe('studio loading in Chromium', () => {
  it('shows a photo developed by the service as that photo', async () => {
    const { viewerUrl } = await developPhoto(serviceUrl(), encodePng(photo));
    const page = await openReady({ scene: viewerUrl });
    const { psnr: db, box } = psnrAgainstPhoto(await settled(page), photo);
    expect(box.w).toBeGreaterThan(100);
    expect(db).toBeGreaterThanOrEqual(25);
    await page.close();
  });

  it('plays the particle intro unless reduced motion is preferred', async () => {
    const page = await openReady({ reducedMotion: false });
    const end = await settled(page);
    expect(psnr((await firstFrame(page)).rgba, end.rgba)).toBeLessThan(30);
    await page.close();
  });

  it('shows the stalled state and restarts the download from scratch', async () => {
    const page = await open({ scene: '/stall/photo.splat' });
    await expect.poll(() => page.locator('.studio-stage-name').innerText(), { timeout: 90_000 }).toBe('网络暂时没有进展');
    await expect.poll(() => page.locator('.studio-status').innerText()).toContain('已收到的数据会暂时保留；网络超时后自动尝试续传。');
    const before = pages.server.requests.get('/stall/photo.splat') ?? 0;
    await page.getByRole('button', { name: '从头重新下载' }).click();
    await expect.poll(() => pages.server.requests.get('/stall/photo.splat')).toBe(before + 1);
    await page.close();
  });

  it('reloads a scene that failed to parse from the cached bytes', async () => {
    const page = await open({ scene: '/scene/broken.ply', format: 'ply' });
    const alert = page.getByRole('alert');
    await expect.poll(() => alert.innerText(), { timeout: 90_000 }).toContain('场景未能载入');
    const before = pages.server.requests.get('/scene/broken.ply');
    await page.getByRole('button', { name: '重新加载场景' }).click();
    await expect.poll(() => alert.innerText(), { timeout: 90_000 }).toContain('场景未能载入');
    expect(pages.server.requests.get('/scene/broken.ply')).toBe(before);
    await page.close();
  });
});
