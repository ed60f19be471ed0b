// The diagnostics panel in Chromium against the real service: every check and
// action on a healthy setup (a developed work, a finished world, the world
// generator and the assistant on), the landing scenes cached through the
// browser's HTTP cache and cancelled half-way, the copied summary; then the
// warnings and failures of a broken setup (service down, storage refused, a
// damaged world list, no world, assistant off).
import { mkdtempSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Locator, Page } from 'playwright-core';
import { developWork } from '../library/testing/develop';
import { launchChromium, serviceUrl } from '../testing/browser';
import { startFaultProxy, type FaultProxy } from '../testing/fault-proxy';
import { startReferenceService, type ReferenceService } from '../testing/reference-service';

const PORT = Number(process.env.LUMORA_TEST_PORT ?? 18000);
const ROOT = resolve(__dirname, '../..');
const WAIT = { timeout: 120_000 };

let browser: Browser;
let service: ReferenceService;
let proxy: FaultProxy;
let site: string;

/** The built UI with the build's test scenes under /scene/, as `make run` lays out the full ones. */
function siteWithScenes(): string {
  const dist = resolve(ROOT, process.env.LUMORA_DIST ?? 'dist');
  const dir = mkdtempSync(join(tmpdir(), 'lumora-check-site-'));
  for (const entry of readdirSync(dist)) if (entry !== 'scene') symlinkSync(join(dist, entry), join(dir, entry));
  symlinkSync(resolve(ROOT, process.env.BUILD ?? 'build', 'scenes', 'test'), join(dir, 'scene'));
  return dir;
}

beforeAll(async () => {
  site = siteWithScenes();
  [browser, service] = await Promise.all([
    launchChromium(),
    startReferenceService(PORT + 1, ['--world', '--assist', 'builtin', '--web', site]),
  ]);
  proxy = await startFaultProxy({ upstream: service.url });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await proxy?.close();
  await service?.stop();
  if (site) rmSync(site, { recursive: true, force: true });
});

const row = (page: Page, key: string) => page.locator(`.demo-check-row[data-key="${key}"] .demo-check-result`);
const summary = (page: Page) => page.locator('.demo-check-summary');
const panel = (page: Page) => page.locator('.demo-check');

/** Waits until the row has left "running" and returns its state and text. */
async function settled(item: Locator): Promise<{ state: string; text: string }> {
  await expect.poll(() => item.getAttribute('data-state'), WAIT).not.toMatch(/running|idle/);
  return { state: (await item.getAttribute('data-state')) ?? '', text: (await item.locator('.demo-check-text').textContent()) ?? '' };
}

async function allChecksDone(page: Page): Promise<void> {
  await expect.poll(() => summary(page).textContent(), WAIT).not.toMatch(/正在检查/);
}

async function runAction(page: Page, label: string, key: string) {
  await panel(page).getByRole('button', { name: label, exact: true }).click();
  return settled(row(page, key));
}

describe('diagnostics panel', () => {
  it('reports a healthy setup, warms and caches, caches the landing scenes and copies the results', async () => {
    const work = await developWork(service.url);
    const origin = proxy.url;
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, reducedMotion: 'reduce', permissions: ['clipboard-read', 'clipboard-write'] });
    await context.addInitScript(
      ({ origin, address, job }) => {
        if (sessionStorage.getItem('seeded')) return;
        sessionStorage.setItem('seeded', '1');
        sessionStorage.setItem('nelva-world-route', 'direct');
        localStorage.setItem('nelva-backend-v3', address);
        localStorage.setItem('nelva-source-v3', 'local');
        const file = (name: string) => `${origin}/scene/${name}?v=world`;
        const world = { id: 'w1', model: 'm', splats: { '100k': file('CREDITS.txt'), '500k': file('scene-manifest.json'), full_res: file('taglines.json') }, collider: file('victoria-full-v1.webp') };
        localStorage.setItem('nelva-world-v1', JSON.stringify({ [job]: { jobId: job, base: origin, operationId: 'op', model: 'm', started: 5, status: 'done', world } }));
      },
      { origin, address: service.url, job: work.job_id },
    );
    const page = await context.newPage();
    await page.goto(`${origin}/?nointro`);
    // a work of the library whose scene is not stored yet
    await page.evaluate(async (record) => {
      const db = await new Promise<IDBDatabase>((done, fail) => {
        const open = indexedDB.open('nelva-gallery', 1);
        open.onupgradeneeded = () => ['works', 'assets'].forEach((name) => open.result.createObjectStore(name, { keyPath: 'id' }));
        open.onsuccess = () => done(open.result);
        open.onerror = () => fail(open.error);
      });
      await new Promise((done) => {
        const tx = db.transaction('works', 'readwrite');
        tx.objectStore('works').put(record);
        tx.oncomplete = done;
      });
      db.close();
    }, { ...work, id: `${work.backend_url}::${work.job_id}::${work.ply_file}`, createdAt: Date.now(), cacheState: 'remote' });

    // over the workspace, where no live landing scene competes for the software renderer
    await page.getByRole('button', { name: '直接进入' }).click();
    await page.evaluate(() => dispatchEvent(new Event('nelva-open-check')));
    await page.getByRole('dialog', { name: '演示自检' }).waitFor(WAIT);
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('dialog');
    await allChecksDone(page);
    expect(await settled(row(page, 'gateway'))).toMatchObject({ state: 'ok', text: expect.stringMatching(/^\d+ ms · 已连接 · 走进世界可用 · ziv可用 · 常驻服务$/) });
    expect(await settled(row(page, 'local'))).toEqual({ state: 'ok', text: '网页版不使用本机引擎' });
    expect(await settled(row(page, 'renderer'))).toMatchObject({ state: 'ok', text: expect.stringMatching(/^WebGL2 · .+ · .+档$/) });
    expect(await settled(row(page, 'route'))).toEqual({ state: 'ok', text: '直连' });
    expect(await settled(row(page, 'gallery'))).toEqual({ state: 'warn', text: '1 件作品 · 0 件已离线保存场景' });
    expect(await settled(row(page, 'worlds'))).toEqual({ state: 'warn', text: '1 个已完成世界 · 最近文件 0 / 4 已缓存 · 首次进入未就绪' });
    const video = await settled(row(page, 'video'));
    expect(video.text).toMatch(/^H\.264 · 1080p60 (支持|不支持) · 1440p60 (支持|不支持)$|^VideoEncoder 不可用$/);

    expect(await runAction(page, '离线保存作品', 'offline')).toEqual({ state: 'ok', text: '1 / 1 · 离线保存完成' });
    expect(await settled(row(page, 'gallery'))).toEqual({ state: 'ok', text: '1 件作品 · 1 件已离线保存场景' });
    expect(await runAction(page, '缓存最近的世界', 'worldCache')).toEqual({ state: 'ok', text: '1 个已完成世界 · 最近文件 2 / 4 已缓存 · 首次进入已就绪' });
    expect(await runAction(page, '测试ziv', 'assist')).toMatchObject({ state: 'ok', text: expect.stringMatching(/^\d+ ms · .+/) });
    expect(await runAction(page, '唤醒重建服务', 'gpu')).toEqual({ state: 'warn', text: '当前地址不支持云端唤醒' });

    // the landing scenes: held at the third file, cancelled, then fetched whole
    const scenePaths = new Set<string>();
    const noteScenes = () => proxy.log.filter((r) => r.path.includes('.ksplat')).forEach((r) => scenePaths.add(r.path));
    noteScenes(); // what the landing itself loaded on the first visit
    let release = () => undefined as void;
    let holding = true;
    const held = new Promise<void>((done) => (release = done));
    const isHeld = (path: string) => path.startsWith('/scene/kelingking');
    proxy.setPlan((request) => (holding && isHeld(request.path) ? { stallAt: 0, stallUntil: () => held } : undefined));
    await panel(page).getByRole('button', { name: '缓存展示页场景', exact: true }).click();
    await expect.poll(() => proxy.log.some((r) => isHeld(r.path)), WAIT).toBe(true);
    expect(await row(page, 'landing').locator('.demo-check-text').textContent()).toMatch(/^2 \/ 9 · \d+\.\d MB$/);
    await panel(page).getByRole('button', { name: '取消下载' }).click();
    expect(await settled(row(page, 'landing'))).toEqual({ state: 'warn', text: '已取消 · 已下载的文件保留' });
    holding = false;
    release();
    expect(await runAction(page, '缓存展示页场景', 'landing')).toMatchObject({ state: 'ok', text: expect.stringMatching(/^9 \/ 9 · \d+\.\d MB · 下载完成$/) });
    noteScenes();
    expect(scenePaths.size).toBe(9);
    // what was fetched before the cancel was kept: only the cut-off file was asked for again
    const asked = proxy.log.filter((r) => r.path.includes('.ksplat')).map((r) => r.path);
    for (const path of scenePaths) expect(asked.filter((p) => p === path).length).toBeLessThanOrEqual(isHeld(path) ? 2 : 1);
    const before = asked.length;
    await page.evaluate((list) => Promise.all(list.map((p) => fetch(p).then((r) => r.arrayBuffer()))), [...scenePaths]);
    expect(proxy.log.filter((r) => r.path.includes('.ksplat')).length).toBe(before);

    const attention = [video.state !== 'ok', true].filter(Boolean).length;
    await expect.poll(() => summary(page).textContent(), WAIT).toBe(`${attention} 项需要处理`);
    await panel(page).getByRole('button', { name: '复制结果' }).click();
    await panel(page).getByRole('button', { name: '已复制' }).waitFor();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied.split('\n')).toEqual(expect.arrayContaining(['演示自检', '本机引擎 · 就绪 · 网页版不使用本机引擎', '唤醒重建服务 · 需处理 · 当前地址不支持云端唤醒', `${attention} 项需要处理`]));
    expect(copied.startsWith('演示自检\n重建服务 · 就绪 · ')).toBe(true);
    expect(copied.endsWith(`\n${attention} 项需要处理`)).toBe(true);

    await page.keyboard.press('Escape');
    await panel(page).waitFor({ state: 'detached' });
    await context.close();
  }, 600_000);

  it('shows what a broken setup lacks: service down, storage refused, a damaged or missing world list, assistant off', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, reducedMotion: 'reduce' });
    await context.addInitScript((dead) => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('nelva-backend-v3', dead);
      localStorage.setItem('nelva-source-v3', 'local');
      localStorage.setItem('nelva-world-v1', '[1]');
    }, `http://127.0.0.1:${PORT + 9}`);
    await context.addInitScript(() => {
      IDBFactory.prototype.open = () => {
        throw new DOMException('refused', 'SecurityError');
      };
    });
    const page = await context.newPage();
    await page.goto(`${serviceUrl()}/?nointro&check`);
    await allChecksDone(page);
    expect(await settled(row(page, 'gateway'))).toMatchObject({ state: 'fail', text: expect.stringMatching(/^\d+ ms · 未连接 · 走进世界不可用 · ziv不可用 · 常驻服务$/) });
    expect(await settled(row(page, 'route'))).toEqual({ state: 'fail', text: '世界记录格式无效' });
    expect(await settled(row(page, 'worlds'))).toEqual({ state: 'fail', text: '世界记录格式无效' });
    expect(await settled(row(page, 'gallery'))).toEqual({ state: 'warn', text: '0 件作品 · 0 件已离线保存场景' });
    expect(await runAction(page, '测试ziv', 'assist')).toMatchObject({ state: 'fail' });

    // closed, the service address mended to the shared service (no world generator, no assistant), the list gone
    await panel(page).getByRole('button', { name: '关闭' }).click();
    await panel(page).waitFor({ state: 'detached' });
    await page.evaluate((address) => {
      localStorage.setItem('nelva-backend-v3', address);
      localStorage.removeItem('nelva-world-v1');
      dispatchEvent(new Event('nelva-open-check'));
    }, serviceUrl());
    await allChecksDone(page);
    expect(await settled(row(page, 'gateway'))).toMatchObject({ state: 'warn', text: expect.stringMatching(/^\d+ ms · 已连接 · 走进世界不可用 · ziv不可用 · 常驻服务$/) });
    expect(await settled(row(page, 'route'))).toEqual({ state: 'warn', text: '尚无可探测的世界文件' });
    expect(await settled(row(page, 'worlds'))).toEqual({ state: 'warn', text: '0 个已完成世界' });
    expect(await runAction(page, '缓存最近的世界', 'worldCache')).toEqual({ state: 'warn', text: '没有已完成的世界' });
    const assist = await runAction(page, '测试ziv', 'assist');
    expect(assist.state).toBe('fail');
    expect(assist.text).not.toBe('');
    await context.close();
  }, 300_000);
});
