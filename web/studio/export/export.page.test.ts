import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Download, Page } from 'playwright-core';
import { splatFromPhoto, syntheticPhoto } from '../testing/splat-scene';
import { EXPORT_PAGES, useTestPages } from '../testing/test-pages';
import { lastFrameLuma, probeVideo, topLevelBoxes } from './testing/mp4-probe';
import { MESSAGE_CONTEXT_LOST } from '../viewer/studio-session';

// A tiny scene keeps software rendering fast; the export size comes from the
// render tier ("low" under SwiftShader: 1280 wide at 30 fps), not the scene.
// One export runs a scene the size a 512 × 512 photo develops into.
const photo = syntheticPhoto(40, 27);
const photoSized = syntheticPhoto(624, 416);
const EXPORT_WIDTH = 1280;
const FALLBACK_WIDTH = 960;
const FALLBACK_STATUS = /^按 1280 宽预计需要约 \d+ 秒，已改为 960 宽导出$/;
const EXPORT_TIMEOUT = 1_800_000;

let work = '';
const sceneUrl = '/scene/photo.splat';
const photoSizedUrl = '/scene/photo-sized.splat';
const pages = useTestPages(new Map([['photo.splat', splatFromPhoto(photo)], ['photo-sized.splat', splatFromPhoto(photoSized)]]), EXPORT_PAGES);

beforeAll(() => {
  work = mkdtempSync(join(tmpdir(), 'lumora-export-files-'));
});

afterAll(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

interface OpenOptions {
  exposure?: number;
  /** Widths above this are refused by the encoder's configuration check. */
  encoderMaxWidth?: number;
  scene?: string;
  /** Replaces the tier's export time budget (0: always the fallback width) and frame rate. */
  exportSettings?: { budget?: number; fps?: number };
}

async function openStudio({ exposure = 0, encoderMaxWidth, scene = sceneUrl, exportSettings = {} }: OpenOptions = {}): Promise<Page> {
  const page = await pages.browser.newPage({ viewport: { width: 800, height: 1000 }, reducedMotion: 'reduce' });
  await page.addInitScript((ev) => localStorage.setItem('nelva-studio-look-v1', JSON.stringify({ exposure: ev })), exposure);
  await page.addInitScript(() => {
    // Names of the download links the page clicked, recorded as the click happens.
    const offered: string[] = [];
    Object.assign(window, { offeredDownloads: offered });
    addEventListener('click', ({ target }) => target instanceof HTMLAnchorElement && target.download && offered.push(target.download), true);
  });
  if (encoderMaxWidth) {
    await page.addInitScript((max) => {
      const check = VideoEncoder.isConfigSupported.bind(VideoEncoder);
      VideoEncoder.isConfigSupported = async (config) =>
        config.width > max ? { supported: false, config } : check(config);
    }, encoderMaxWidth);
  }
  const query = new URLSearchParams({ url: scene, steady: '', export: '' });
  for (const [name, value] of Object.entries(exportSettings)) query.set(name, String(value));
  await page.goto(`${pages.server.url}/studio/testing/harness.html?${query}`);
  await page.waitForSelector('.studio-viewer[data-scene-ready]', { timeout: 300_000 });
  return page;
}

/**
 * Downloads the page offered. Read once the overlay is gone: the run ends only
 * after any delivery it makes, so a file it offered is already recorded.
 */
const offeredDownloads = (page: Page) => page.evaluate(() => (window as unknown as { offeredDownloads: string[] }).offeredDownloads);

async function tick(page: Page, ...names: string[]) {
  for (const name of names) await page.locator('.move-tag', { hasText: name }).click();
}

const exportButton = (page: Page) => page.locator('.export-button');
const overlay = (page: Page) => page.locator('.export-overlay');
const canvasWidth = (page: Page) => page.evaluate(() => document.querySelector<HTMLCanvasElement>('.studio-canvas-host canvas')!.width);
const layoutWidth = (page: Page) => page.evaluate(() => document.querySelector<HTMLCanvasElement>('.studio-canvas-host canvas')!.clientWidth);

/** The width the export chose: the tier's, or the fallback when the time estimate says so. */
async function chosenWidth(page: Page): Promise<number> {
  await waitForPercent(page, 1);
  const shown = page.locator('.export-status');
  const status = (await shown.count()) ? await shown.textContent() : null;
  if (!status) return EXPORT_WIDTH;
  expect(status).toMatch(FALLBACK_STATUS);
  return FALLBACK_WIDTH;
}

async function exportFile(page: Page, name: string): Promise<{ file: string; download: Download; width: number }> {
  const downloading = page.waitForEvent('download', { timeout: EXPORT_TIMEOUT });
  await exportButton(page).click();
  const width = await chosenWidth(page);
  const download = await downloading;
  const file = join(work, name);
  await download.saveAs(file);
  return { file, download, width };
}

async function waitForPercent(page: Page, atLeast: number) {
  await page.waitForFunction(
    (min) => Number(document.querySelector('.export-overlay-percent')?.textContent?.replace('%', '')) >= min,
    atLeast,
    { timeout: 0, polling: 100 },
  );
}

describe('video export in Chromium', () => {
  let orbitLuma = 0;

  it('exports orbit alone as a Baseline H.264 fast-start MP4 with a key frame every second', async () => {
    // The container and its key frames are what this checks; 10 fps keeps the frames few.
    const fps = 10;
    const page = await openStudio({ exportSettings: { fps } });
    await tick(page, '环绕');
    expect(await page.locator('.export-plan').textContent()).toBe('将导出：环绕');
    const layout = await layoutWidth(page);
    const layoutH = await page.evaluate(() => document.querySelector<HTMLCanvasElement>('.studio-canvas-host canvas')!.clientHeight);
    const { file, download, width } = await exportFile(page, 'orbit.mp4');
    expect(download.suggestedFilename()).toMatch(/^Lumora_环绕_\d{13}\.mp4$/);

    const facts = probeVideo(file);
    expect(facts).toMatchObject({ codec: 'h264', profile: expect.stringMatching(/Baseline/), width, frames: Math.round(11.6 * fps) });
    expect(facts.height).toBe(Math.floor((width * layoutH) / layout / 2) * 2);
    expect(facts.duration).toBeCloseTo(11.6, 1);
    expect(facts.keyFrames).toEqual(Array.from({ length: 12 }, (_, k) => k * fps));
    const boxes = topLevelBoxes(file);
    expect(boxes.indexOf('moov')).toBeGreaterThan(-1);
    expect(boxes.indexOf('moov')).toBeLessThan(boxes.indexOf('mdat'));
    orbitLuma = lastFrameLuma(file);
    expect(orbitLuma).toBeGreaterThan(10);
    await page.close();
  }, EXPORT_TIMEOUT);

  it('burns an exposure of +1 EV into a two-move sequence', async () => {
    // The sequence and the filter are what this checks; 10 fps keeps the frames few.
    const fps = 10;
    const page = await openStudio({ exposure: 1, exportSettings: { fps } });
    await tick(page, '缓推', '变焦');
    expect(await page.locator('.export-plan').textContent()).toBe('将导出：缓推 → 变焦');
    const { file, download } = await exportFile(page, 'pair.mp4');
    expect(download.suggestedFilename()).toMatch(/^Lumora_缓推变焦_\d{13}\.mp4$/);
    expect(probeVideo(file).frames).toBe(Math.round((2.6 + 6 + 0.6 + 0.8 + 6 + 1) * fps));
    // Both exports close on the photo's own viewpoint; only the filter differs.
    expect(lastFrameLuma(file)).toBeGreaterThan(orbitLuma * 1.4);
    await page.close();
  }, EXPORT_TIMEOUT);

  it('exports a photo-sized scene to the end at the fallback width', async () => {
    // Each frame takes the renderer far longer here than the encoder, which must not count as an encoder
    // stall. A low frame rate keeps the frames few; each is as slow to draw as at the tier's rate.
    const fps = 5;
    const page = await openStudio({ scene: photoSizedUrl, exportSettings: { budget: 0, fps } });
    await tick(page, '横移');
    const { file, width } = await exportFile(page, 'photo-sized.mp4');
    expect(width).toBe(FALLBACK_WIDTH);
    expect(await page.locator('.export-card [role="alert"]').count()).toBe(0);
    const facts = probeVideo(file);
    expect(facts).toMatchObject({ codec: 'h264', width: FALLBACK_WIDTH, frames: Math.round((2.6 + 6 + 1) * fps) });
    expect(facts.keyFrames).toEqual(Array.from({ length: 10 }, (_, k) => k * fps));
    const boxes = topLevelBoxes(file);
    expect(boxes.indexOf('moov')).toBeGreaterThan(-1);
    expect(boxes.indexOf('moov')).toBeLessThan(boxes.indexOf('mdat'));
    expect(lastFrameLuma(file)).toBeGreaterThan(10);
    await page.close();
  }, EXPORT_TIMEOUT);

  it('cancels midway without a file and returns to free navigation at the previous pixel ratio', async () => {
    const page = await openStudio();
    const downloads: string[] = [];
    page.on('download', (d) => downloads.push(d.suggestedFilename()));
    await tick(page, '横移');
    const before = await canvasWidth(page);
    await exportButton(page).click();
    const width = await chosenWidth(page);
    expect(Math.abs((await canvasWidth(page)) - width)).toBeLessThanOrEqual(1);
    await expect(overlay(page).getAttribute('role')).resolves.toBe('status');
    await overlay(page).getByRole('button', { name: '取消导出' }).click();
    await overlay(page).waitFor({ state: 'detached' });
    expect(await canvasWidth(page)).toBe(before);
    expect(await page.locator('.move-free[data-active]').count()).toBe(1);
    expect(await page.locator('.export-error').count()).toBe(0);
    expect(await exportButton(page).textContent()).toBe('⏺ 导出 mp4');
    expect(await offeredDownloads(page)).toEqual([]);
    expect(downloads).toEqual([]);
    await page.close();
  }, EXPORT_TIMEOUT);

  it('applies a render-choice change only after the export', async () => {
    const page = await openStudio();
    await tick(page, '横移');
    await exportButton(page).click();
    const width = await chosenWidth(page);
    await page.evaluate(() => {
      localStorage.setItem('nelva-perf-choice', 'ultra');
      window.dispatchEvent(new CustomEvent('nelva-perf-change', { detail: 'ultra' }));
    });
    await waitForPercent(page, 3);
    expect(Math.abs((await canvasWidth(page)) - width)).toBeLessThanOrEqual(1);
    await page.locator('.export-card').getByRole('button', { name: '取消导出' }).click();
    await overlay(page).waitFor({ state: 'detached' });
    // "ultra" at a device pixel ratio of 1 draws at twice the layout width.
    expect(await canvasWidth(page)).toBe(2 * (await layoutWidth(page)));
    await page.close();
  }, EXPORT_TIMEOUT);

  it('stops at once without a file when the WebGL context is lost midway', async () => {
    const page = await openStudio();
    const downloads: string[] = [];
    page.on('download', (d) => downloads.push(d.suggestedFilename()));
    await tick(page, '横移');
    await exportButton(page).click();
    await waitForPercent(page, 1);
    await page.evaluate(() => {
      const canvas = document.querySelector<HTMLCanvasElement>('.studio-canvas-host canvas')!;
      canvas.getContext('webgl2')!.getExtension('WEBGL_lose_context')!.loseContext();
    });
    await overlay(page).waitFor({ state: 'detached' });
    expect(await page.locator('.export-card [role="alert"]').textContent()).toBe(`导出失败：${MESSAGE_CONTEXT_LOST}`);
    expect(await page.locator('.studio-error p').textContent()).toBe(MESSAGE_CONTEXT_LOST);
    expect(await page.locator('.studio-viewer[data-scene-ready]').count()).toBe(0);
    expect(await offeredDownloads(page)).toEqual([]);
    expect(downloads).toEqual([]);
    await page.close();
  }, EXPORT_TIMEOUT);

  it('reports a size the encoder refuses with and without the hardware preference', async () => {
    const page = await openStudio({ encoderMaxWidth: 640 });
    await tick(page, '横移');
    const before = await canvasWidth(page);
    await exportButton(page).click();
    const alert = page.locator('.export-card [role="alert"]');
    await alert.waitFor({ timeout: 60_000 });
    expect(await alert.textContent()).toBe('导出失败：当前设备不支持此尺寸的 H.264 编码，请选择较低画质后重试。');
    await overlay(page).waitFor({ state: 'detached' });
    expect(await canvasWidth(page)).toBe(before);
    await page.close();
  }, EXPORT_TIMEOUT);
});

describe('export card without an encoder', () => {
  it('disables the export with the warning', async () => {
    const page = await pages.browser.newPage({ reducedMotion: 'reduce' });
    await page.addInitScript(() => {
      delete (window as { VideoEncoder?: unknown }).VideoEncoder;
    });
    await page.goto(`${pages.server.url}/studio/testing/harness.html?${new URLSearchParams({ url: sceneUrl, export: '' })}`);
    await page.waitForSelector('.studio-viewer[data-scene-ready]', { timeout: 90_000 });
    await tick(page, '环绕');
    expect(await exportButton(page).isDisabled()).toBe(true);
    expect(await exportButton(page).getAttribute('title')).toBe('当前浏览器不支持 WebCodecs，请用最新版 Chrome/Edge');
    expect(await page.locator('.export-warning').textContent()).toBe('当前浏览器不支持 WebCodecs，请用最新版 Chrome / Edge 导出');
    await page.close();
  });
});
