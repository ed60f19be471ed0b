import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from '../../testing/browser';
import { debugOf, logOf, openExplorerPage, startEngine, waitForDebug, waitForEvent } from './testing/explorer-page';
import { writeWorldFixtures } from './testing/world-fixtures';

let dir = '';
let browser: Browser;

const SPLATS = {
  '100k': '/fixtures/world_100k.spz',
  '500k': '/fixtures/world_500k.spz',
  full_res: '/fixtures/world_full_res.spz?sig=1',
};

beforeAll(async () => {
  dir = writeWorldFixtures();
  browser = await launchChromium();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

/** A held movement key keeps the loop running; so a settled loop with the eye in place means the key was ignored. */
async function settledWith(page: import('playwright-core').Page, eye: unknown) {
  await waitForDebug(page, '!d.looping', 30_000);
  expect((await debugOf(page)).eye).toEqual(eye);
}

describe('world explorer in Chromium', () => {
  it('loads the module with its version beside a page that has its own scene library', async () => {
    const { page, warnings } = await openExplorerPage(browser, dir);
    const version = await page.evaluate(async () => {
      const w = window as unknown as Record<string, unknown>;
      w.__THREE__ = 'page-copy';
      delete w.__THREE__;
      const m = await (w.__load as (u: string) => Promise<Record<string, unknown>>)('/world/engine.js?v=3');
      w.__THREE__ = 'page-copy';
      return [m.version, typeof m.createWorldEngine, typeof m.prefetch];
    });
    expect(version).toEqual(['1.1.1', 'function', 'function']);
    expect(warnings.filter((w) => /multiple instances/i.test(w))).toEqual([]);
    await page.close();
  });

  it('loads a world with its collision mesh, walks with keys, ignores typing and disposes its context', async () => {
    const { page } = await openExplorerPage(browser, dir);
    await startEngine(page, {
      assets: { splats: SPLATS, collider: '/fixtures/course.glb' },
      quality: '100k',
      autoQuality: false,
      stillPixelRatio: 1.25,
    });
    await waitForEvent(page, 'ready');
    await waitForDebug(page, 'd.collider && !d.looping');
    const start = await debugOf(page);
    // At rest the last frame is drawn once more at the sharper still ratio.
    expect(start).toMatchObject({ quality: '100k', collider: true, mode: 'walk', ratio: 1, pixelRatio: 1.25 });
    expect((start.eye as number[])[1]).toBeCloseTo(1.6, 2);
    const progress = (await logOf(page)).filter((e) => e.event === 'progress').map((e) => e.value);
    expect(progress.slice(-3)).toEqual([0.9, 0.95, 1]);

    // Typing in a text field does not start the walker.
    await page.focus('#field');
    await page.keyboard.down('KeyW');
    await settledWith(page, start.eye);
    await page.keyboard.up('KeyW');
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());
    // Nor does a shortcut with a modifier.
    await page.keyboard.down('Control');
    await page.keyboard.down('KeyW');
    await settledWith(page, start.eye);
    await page.keyboard.up('KeyW');
    await page.keyboard.up('Control');

    await page.keyboard.down('KeyW');
    await waitForDebug(page, 'd.eye[2] < -0.3');
    await page.keyboard.up('KeyW');
    expect((await logOf(page)).some((e) => e.event === 'firstMove')).toBe(true);
    // The ramp starts at z = −1 and is too steep: walking on, the walker stays before it.
    await page.keyboard.down('KeyW');
    await waitForDebug(page, 'd.eye[2] < -0.9');
    await page.keyboard.up('KeyW');
    await waitForDebug(page, '!d.looping');
    const stopped = await debugOf(page);
    expect((stopped.eye as number[])[2]).toBeGreaterThan(-1.1);
    expect((stopped.eye as number[])[1]).toBeCloseTo(1.6, 2);

    const lost = await page.evaluate(() => {
      const canvas = document.querySelector('canvas')!;
      const gl = canvas.getContext('webgl2')!;
      (window as unknown as { __engine: { dispose(): void } }).__engine.dispose();
      return [gl.isContextLost(), document.querySelectorAll('canvas').length];
    });
    expect(lost).toEqual([true, 0]);
    await page.close();
  });

  it('shows the first level and upgrades in the background to the goal', async () => {
    const { page, requests } = await openExplorerPage(browser, dir);
    await startEngine(page, { assets: { splats: SPLATS }, quality: 'full_res', startQuality: '100k' });
    await waitForEvent(page, 'ready');
    await waitForDebug(page, "d.quality === 'full_res'");
    const shown = (await logOf(page)).filter((e) => e.event === 'quality').map((e) => (e.value as { shown: string }).shown);
    expect(shown[0]).toBe('100k');
    expect(shown).toContain('500k');
    expect((await logOf(page)).find((e) => e.event === 'ready')?.value).toBe(true);
    expect(requests).toEqual(['world_100k.spz', 'world_500k.spz', 'world_full_res.spz']);
    expect(await debugOf(page)).toMatchObject({ collider: false, goal: 'full_res' });
    await page.close();
  });

  it('starts at the best level that prefetch left in the world cache, even under a new signature', async () => {
    const { page, requests } = await openExplorerPage(browser, dir);
    await page.evaluate(async () => {
      const w = window as unknown as { __load: (u: string) => Promise<{ prefetch(urls: string[]): Promise<void> }> };
      await (await w.__load('/world/engine.js?v=3')).prefetch(['', '/fixtures/world_500k.spz?sig=old']);
    });
    await startEngine(page, {
      assets: { splats: { ...SPLATS, '500k': '/fixtures/world_500k.spz?sig=new' } },
      quality: 'full_res',
      startQuality: '100k',
    });
    await waitForEvent(page, 'ready');
    await waitForDebug(page, "d.quality === 'full_res'");
    const shown = (await logOf(page)).filter((e) => e.event === 'quality').map((e) => (e.value as { shown: string }).shown);
    expect(shown[0]).toBe('500k');
    expect(requests).toEqual(['world_500k.spz', 'world_full_res.spz']);
    await page.close();
  });

  it.each([
    ['a truncated file', 'world_100k.spz', 'truncated'],
    ['an HTTP error', 'world_100k.spz', 404],
  ] as const)('reports %s of the first level and keeps running', async (_name, file, fault) => {
    const bytes = readFileSync(join(dir, file));
    const override = fault === 'truncated' ? bytes.subarray(0, bytes.length >> 1) : fault;
    const { page } = await openExplorerPage(browser, dir, { [file]: override });
    await startEngine(page, { assets: { splats: { '100k': `/fixtures/${file}` } } });
    await waitForEvent(page, 'error');
    const error = (await logOf(page)).find((e) => e.event === 'error')!.value as string;
    if (fault === 404) expect(error).toBe('下载世界文件失败（404）');
    else expect(error.length).toBeGreaterThan(0);
    expect(await page.evaluate(() => (window as unknown as { __engine: { dispose(): void } }).__engine.dispose())).toBeUndefined();
    await page.close();
  });

  it.each([
    ['the mesh of another scene', '/fixtures/other.glb', {}, '[world] 碰撞网格与画面对不上，按无碰撞处理'],
    ['a damaged mesh', '/fixtures/broken.glb', { 'broken.glb': Buffer.from('glTF not really') }, '[world] 碰撞网格载入失败，按无碰撞处理'],
    ['a mesh that fails to download', '/fixtures/course.glb', { 'course.glb': 500 }, '[world] 碰撞网格下载失败，按无碰撞处理'],
  ])('walks without collision after %s', async (_name, collider, overrides, warning) => {
    const { page, warnings } = await openExplorerPage(browser, dir, overrides);
    await startEngine(page, { assets: { splats: { '100k': SPLATS['100k'] }, collider } });
    await waitForEvent(page, 'ready');
    await expect.poll(() => warnings.some((w) => w.startsWith(warning)), { timeout: 30_000 }).toBe(true);
    expect(await debugOf(page)).toMatchObject({ collider: false, quality: '100k' });
    await page.close();
  });
});
