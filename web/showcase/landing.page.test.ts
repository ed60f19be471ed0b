// The landing showcase in real Chromium with the build's tiny `test`-density
// scenes served for /scene/: poster first, then the live scene, the automatic
// advance (the glass headline's tint and the quotation following), the
// credits, the poster fallback with reload, the quotation written from the
// build's stroke data, and reduced motion.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContextOptions, Page } from 'playwright-core';
import { launchChromium, serviceUrl } from '../testing/browser';

const SCENE_DIR = path.resolve(process.env.BUILD ?? 'build', 'scenes', 'test');
const DEADLINE = { timeout: 90_000 };
const TYPES: Record<string, string> = { '.json': 'application/json', '.webp': 'image/webp', '.ksplat': 'application/octet-stream', '.txt': 'text/plain; charset=utf-8' };

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

/** Opens the landing with /scene/ answered from the test scenes; `missing` names files answered 404. */
async function openLanding(query: string, missing: Set<string>, options: BrowserContextOptions = {}): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1024, height: 640 }, ...options });
  const page = await context.newPage();
  await page.route((url) => url.pathname.startsWith('/scene/'), (route) => {
    const name = path.basename(new URL(route.request().url()).pathname);
    const file = path.join(SCENE_DIR, name);
    if (missing.has(name) || !existsSync(file)) return route.fulfill({ status: 404, body: '' });
    const body = readFileSync(file);
    const headers = { 'Content-Type': TYPES[path.extname(name)] ?? 'application/octet-stream', 'Content-Length': String(body.length) };
    return route.fulfill({ status: 200, headers, body: route.request().method() === 'HEAD' ? '' : body });
  });
  await page.goto(`${serviceUrl()}/?nointro&${query}`);
  return page;
}

const landing = (page: Page) => page.locator('.landing-x');

/** The quotation drawn from the build's strokes, every ink stroke fully revealed. */
async function expectQuotationWritten(page: Page, id: string): Promise<void> {
  const ink = page.locator(`.landing-x[data-scene="${id}"] .tagline[data-written] .tagline-ink path`);
  await ink.first().waitFor({ state: 'attached', ...DEADLINE });
  const shown = await ink.evaluateAll((paths) =>
    paths.map((p) => [getComputedStyle(p).strokeDashoffset, getComputedStyle(p).opacity].join()),
  );
  expect(shown.length).toBeGreaterThan(20);
  expect(new Set(shown)).toEqual(new Set(['0px,1']));
}

describe('landing showcase', () => {
  it('shows the poster, then the live scene, advances after the dwell and links the credits', async () => {
    const page = await openLanding('dwell=2500', new Set());
    const poster = page.locator('img[data-poster="victoria"]');
    await expect.poll(() => poster.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0), DEADLINE).toBe(true);
    expect(await poster.getAttribute('alt')).toContain('针叶林');

    await page.locator('.landing-x[data-scene="victoria"][data-status="ready"] .hero-view[data-frame]').waitFor(DEADLINE);
    await expect.poll(() => page.getByRole('status').innerText()).toContain('实时 3D · 拖动探索');
    expect(await page.getByRole('radiogroup', { name: '切换展示场景' }).getByRole('radio').count()).toBe(9);

    // The headline is glass: the fill masked to the glyphs under its lit layers.
    await expect.poll(() => page.locator('.gt[data-glass] :is(.gt-glass, .gt-layer)').count(), DEADLINE).toBe(4);

    await page.locator('.landing-x[data-scene="yozakura"] .gt[lang="ja"]').waitFor(DEADLINE);
    // The old quotation fades out before the new one; the glass tint springs to the scene's.
    await page.locator('.tagline-swap:not([data-fading]) .tagline[lang="ja"]').waitFor(DEADLINE);
    await expect.poll(() => page.locator('.gt').evaluate((el) => el.style.getPropertyValue('--gt-tint')), DEADLINE).toBe('rgb(247, 169, 124)');

    const credits = await page.getByRole('link', { name: '图片来源与许可' }).getAttribute('href');
    const text = await page.evaluate((href) => fetch(href!).then((r) => r.text()), credits);
    expect(text).toContain('plasma-workspace-wallpapers');
    expect(text).toContain('mate-backgrounds');
    await page.context().close();
  });

  it('falls back to the poster when the scene file is missing, and loads it on reload', async () => {
    // Either file: which one a device loads depends on its tier.
    const missing = new Set(['victoria.ksplat', 'victoria-lo.ksplat']);
    const page = await openLanding('dwell=600000', missing);
    await page.locator('.landing-x[data-status="fallback"]').waitFor(DEADLINE);
    await expect.poll(() => page.getByRole('status').innerText()).toContain('原图预览');
    expect(await page.locator('img[data-poster="victoria"]').isVisible()).toBe(true);
    await expectQuotationWritten(page, 'victoria');

    missing.clear();
    await page.getByRole('button', { name: '重新载入 3D' }).click();
    await page.locator('.landing-x[data-status="ready"] .hero-view[data-frame]').waitFor(DEADLINE);
    await page.context().close();
  });

  it('hides a poster that cannot be loaded, leaving the scene-tinted backdrop', async () => {
    const missing = new Set(['victoria-full-v1.webp', 'victoria-1440-v1.webp', 'victoria.ksplat', 'victoria-lo.ksplat']);
    const page = await openLanding('dwell=600000', missing);
    await page.locator('.landing-x[data-status="fallback"] img[data-poster="victoria"][data-failed]').waitFor({ state: 'attached', ...DEADLINE });
    expect(await page.locator('img[data-poster="victoria"]').isVisible()).toBe(false);
    expect(await page.locator('.landing-posters').evaluate((el) => getComputedStyle(el).backgroundImage)).toContain('gradient');
    await page.context().close();
  });

  it('with reduced motion stays on its scene, writes the quotation at once, and Escape enters the workspace', async () => {
    const page = await openLanding('dwell=1', new Set(), { reducedMotion: 'reduce' });
    await expectQuotationWritten(page, 'victoria');
    await page.locator('.landing-x[data-status="ready"] .hero-view[data-frame]').waitFor(DEADLINE);
    // With a 1 ms dwell an advancing landing would have moved on before its first frame.
    expect(await landing(page).getAttribute('data-scene')).toBe('victoria');
    expect(await page.locator('.landing-dwell').count()).toBe(0);

    await page.keyboard.press('Escape');
    await page.locator('.showcase-workspace:not([inert])').waitFor(DEADLINE);
    expect(await landing(page).count()).toBe(0);
    await page.context().close();
  });
});
