// The main journey as a new user meets it, in a fresh browser against the
// built site served by the reference service with every substitute on, as
// `make run` starts it (the companion among them, whose greeting keeps the
// page busy): enter, develop a photo, and the studio shows the scene; then
// the first visit to 修图 shows its page.
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../testing/browser';
import { startReferenceService, type ReferenceService } from '../testing/reference-service';

const PORT = Number(process.env.LUMORA_TEST_PORT ?? 18000) + 3;
const DIST = resolve(__dirname, '../..', process.env.LUMORA_DIST ?? 'dist');

let browser: Browser;
let service: ReferenceService;
beforeAll(async () => {
  service = await startReferenceService(PORT, ['--web', DIST, '--enhance', '--assist', 'builtin', '--world']);
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

const navTab = (page: Page, label: string) => page.locator('.nav-tabs').getByRole('button', { name: label });

/** A 512 × 512 JPEG drawn by the browser: a warm square on a cool gradient. */
async function photo(page: Page): Promise<Buffer> {
  const base64 = await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(512, 512);
    const g = canvas.getContext('2d')!;
    const sky = g.createLinearGradient(0, 0, 0, 512);
    sky.addColorStop(0, '#4a6fa5');
    sky.addColorStop(1, '#d9c6a5');
    g.fillStyle = sky;
    g.fillRect(0, 0, 512, 512);
    g.fillStyle = '#b5452f';
    g.fillRect(176, 200, 160, 220);
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 })).arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

describe('first visit after a development', () => {
  it('shows the studio with the developed scene, then the retouch page, each on its first visit', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
    await context.addInitScript((service) => {
      localStorage.setItem('nelva-backend-v3', service);
      localStorage.setItem('nelva-source-v3', 'local');
    }, service.url);
    const page = await context.newPage();
    await page.goto(`${service.url}/?nointro`);
    await page.getByRole('button', { name: '直接进入' }).click();
    await navTab(page, '创作').click();
    await page.getByRole('heading', { name: '从一张照片开始。' }).waitFor();
    await page.locator('.create-page input[type=file]').setInputFiles({ name: 'photo.jpg', mimeType: 'image/jpeg', buffer: await photo(page) });

    await page.locator('.studio-page .studio-viewer[data-scene-ready]').waitFor({ timeout: 120_000 });
    expect(await navTab(page, '工作室').getAttribute('aria-current')).toBe('page');

    await navTab(page, '修图').click();
    await page.locator('.retouch-page').waitFor({ timeout: 60_000 });
    expect(await page.locator('.page-error').count()).toBe(0);
    await context.close();
  }, 480_000);
});
