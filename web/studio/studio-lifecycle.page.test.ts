// How a studio load ends: lost contexts and stuck sorts stop it with the
// right message, every ended load hands its WebGL context back, and a reload
// starts the rig and the quality control afresh.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { splatFromPhoto, syntheticPhoto } from './testing/splat-scene';
import { useTestPages } from './testing/test-pages';

const CONTEXT_LOST = '浏览器的三维画面被系统暂停了。请关闭其他占用内存的页面后重试，已保存的完整场景仍可使用。';
const PARSE_TIMEOUT = '文件已下载，但场景解析超时。请关闭其他占用内存的页面后重试。';

const scenes = new Map([
  ['photo.splat', splatFromPhoto(syntheticPhoto(120, 80))],
  ['broken.ply', new TextEncoder().encode('ply\nformat nonsense\nend_header\n')],
]);

const pages = useTestPages(scenes);

interface OpenOptions {
  scene?: string;
  format?: 'ply' | 'splat';
  parseLimit?: number;
  /** Runs in the page before any of its scripts. */
  init?: () => void;
}

async function open({ scene = '/scene/photo.splat', format = 'splat', parseLimit, init }: OpenOptions = {}): Promise<Page> {
  const page = await pages.browser.newPage({ viewport: { width: 768, height: 1100 }, reducedMotion: 'reduce' });
  await page.addInitScript(recordContexts);
  if (init) await page.addInitScript(init);
  const q = new URLSearchParams({ url: scene, format });
  if (parseLimit) q.set('parseLimit', String(parseLimit));
  await page.goto(`${pages.server.url}/studio/testing/harness.html?${q}`);
  return page;
}

/** Keeps every WebGL context the page makes, to ask later whether it is still held. */
function recordContexts() {
  const contexts: WebGLRenderingContext[] = ((window as unknown as { glContexts: unknown[] }).glContexts = []) as never;
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, ...args: unknown[]) {
    const context = (getContext as (...a: unknown[]) => unknown).apply(this, args);
    if (context && /webgl/.test(String(args[0])) && !contexts.includes(context as WebGLRenderingContext)) contexts.push(context as WebGLRenderingContext);
    return context;
  } as typeof getContext;
}

const madeContexts = (page: Page) => page.evaluate(() => (window as unknown as { glContexts: unknown[] }).glContexts.length);

const heldContexts = (page: Page) =>
  page.evaluate(() => (window as unknown as { glContexts: WebGLRenderingContext[] }).glContexts.filter((c) => !c.isContextLost()).length);

const alertText = (page: Page) => page.getByRole('alert').innerText().catch(() => '');

/** Loses the stage's context as soon as the scene is parsed, while the first sort is still ahead. */
function loseContextAfterParse() {
  const mark = performance.mark.bind(performance);
  performance.mark = ((name: string, options?: PerformanceMarkOptions) => {
    if (name === 'studio:parsed') {
      const canvas = document.querySelector<HTMLCanvasElement>('.studio-canvas-host canvas');
      canvas?.getContext('webgl2')?.getExtension('WEBGL_lose_context')?.loseContext();
    }
    return mark(name, options);
  }) as typeof performance.mark;
}

/** Depth sorts are sent to the renderer's worker and never answered. */
function sortsNeverSettle() {
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (this: Worker, message: unknown, ...rest: unknown[]) {
    const name = (message as { name?: unknown } | null)?.name;
    if (typeof name === 'string' && name.startsWith('sort')) return;
    return (post as (...a: unknown[]) => void).call(this, message, ...rest);
  } as typeof post;
}

describe('ending a studio load', () => {
  it('a context lost after parsing stops the load: no ready stage, the loss message stays', async () => {
    const page = await open({ init: loseContextAfterParse });
    // The load is over once it became ready or let go of its canvas.
    await page.waitForFunction(
      () => document.querySelector('[data-scene-ready]') || (document.querySelector('[role=alert]') && !document.querySelector('.studio-canvas-host canvas')),
      null,
      { timeout: 90_000 },
    );
    expect(await page.locator('[data-scene-ready]').count()).toBe(0);
    expect(await alertText(page)).toContain(CONTEXT_LOST);
    expect(await page.locator('.studio-keyhint').count()).toBe(0);
    expect(await page.getByRole('button', { name: '环绕' }).isDisabled()).toBe(true);
    await page.close();
  });

  it('a depth sort that never settles ends in the parse timeout', async () => {
    const page = await open({ init: sortsNeverSettle, parseLimit: 30_000 });
    await expect.poll(() => alertText(page), { timeout: 90_000 }).toContain(PARSE_TIMEOUT);
    expect(await page.locator('[data-scene-ready]').count()).toBe(0);
    await page.close();
  });

  it('every ended load releases its WebGL context, also across reloads', async () => {
    const page = await open({ scene: '/scene/broken.ply', format: 'ply' });
    await expect.poll(() => alertText(page), { timeout: 90_000 }).toContain('场景未能载入');
    await expect.poll(() => heldContexts(page)).toBe(0);
    const made = await madeContexts(page);
    await page.getByRole('button', { name: '重新加载场景' }).click();
    await expect.poll(() => madeContexts(page), { timeout: 90_000 }).toBeGreaterThan(made);
    await expect.poll(() => alertText(page), { timeout: 90_000 }).toContain('场景未能载入');
    await expect.poll(() => heldContexts(page)).toBe(0);
    await page.close();
  });
});

describe('a reload after a lost context', () => {
  let page: Page;
  beforeAll(async () => {
    page = await open();
    await page.waitForSelector('.studio-viewer[data-scene-ready]', { timeout: 90_000 });
  }, 180_000);
  afterAll(() => page?.close());

  const quality = () => page.getByRole('radiogroup', { name: '画质' });
  const autoLabel = () => expect.poll(() => quality().getByRole('radio').first().innerText(), { timeout: 15_000 });

  it('names the automatic tier only while the choice is automatic', async () => {
    await autoLabel().toMatch(/^自动·/);
    await quality().getByRole('radio', { name: '流畅', exact: true }).click();
    await autoLabel().toBe('自动');
    await quality().getByRole('radio').first().click();
    await autoLabel().toMatch(/^自动·/);
  });

  it('comes back in free navigation with no move marked live', async () => {
    await page.getByRole('button', { name: '环绕' }).click();
    await expect.poll(() => page.locator('[data-move="orbit"]').getAttribute('data-live')).toBe('true');
    await page.evaluate(() => {
      const canvas = document.querySelector<HTMLCanvasElement>('.studio-canvas-host canvas')!;
      canvas.getContext('webgl2')!.getExtension('WEBGL_lose_context')!.loseContext();
    });
    await expect.poll(() => alertText(page)).toContain(CONTEXT_LOST);
    await page.getByRole('button', { name: '重新加载场景' }).click();
    await page.waitForSelector('.studio-viewer[data-scene-ready]', { timeout: 90_000 });
    expect(await page.locator('[data-live]').count()).toBe(0);
    expect(await page.getByRole('button', { name: '自由', exact: true }).getAttribute('data-active')).toBe('true');
    // the reloaded stage holds exactly one context
    expect(await heldContexts(page)).toBe(1);
  });
});
