// The create page in Chromium against the real reference service. The fault
// proxy sits in front of the service where a test needs a task that keeps
// running, failing status polls or a broken network.
import { writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeAll, afterAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchChromium, serviceUrl } from '../testing/browser';
import { startFaultProxy, type FaultProxy } from '../testing/fault-proxy';

let browser: Browser;
let scratch = '';
let context: BrowserContext | undefined;
let proxy: FaultProxy | undefined;

beforeAll(async () => {
  browser = await launchChromium();
  scratch = mkdtempSync(join(tmpdir(), 'lumora-create-'));
});
afterAll(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});
afterEach(async () => {
  await context?.close();
  await proxy?.close();
  context = proxy = undefined;
});

/**
 * Opens the product with the given service address and goes to 创作; with
 * `testClock` the page's timers run on a clock the test can stop and move.
 */
async function openCreatePage(address = serviceUrl(), { testClock = false } = {}): Promise<Page> {
  context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  if (testClock) await context.clock.install();
  await context.addInitScript((service) => {
    localStorage.setItem('nelva-backend-v3', service);
    localStorage.setItem('nelva-source-v3', 'local');
    // Every status text the page shows, in order, with the clock beside it.
    const seen: string[] = [];
    (window as unknown as { seenStatus: string[] }).seenStatus = seen;
    new MutationObserver(() => {
      const text = document.querySelector('.develop-status')?.textContent;
      if (text && seen.at(-1) !== text) seen.push(text);
    }).observe(document, { subtree: true, childList: true, characterData: true });
    // Offers a photo the way the companion does and returns the answer.
    (window as unknown as { offerPhoto: () => string }).offerPhoto = () => {
      let answer = 'unavailable';
      const file = new File([new Uint8Array(16)], 'c.jpg', { type: 'image/jpeg' });
      window.dispatchEvent(new CustomEvent('companion:upload', { detail: { file, answer: (a: string) => (answer = a) } }));
      return answer;
    };
  }, address);
  const page = await context.newPage();
  await page.goto(`${serviceUrl()}/?nointro`);
  await page.getByRole('button', { name: '直接进入' }).click();
  await page.getByRole('button', { name: '创作', exact: true }).first().click();
  await page.getByRole('heading', { name: '从一张照片开始。' }).waitFor();
  return page;
}

/** A small JPEG drawn by the browser itself. */
async function jpegPhoto(page: Page): Promise<Buffer> {
  const base64 = await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 480;
    canvas.height = 320;
    const g = canvas.getContext('2d')!;
    const gradient = g.createLinearGradient(0, 0, 480, 320);
    gradient.addColorStop(0, '#c84b31');
    gradient.addColorStop(1, '#2d4263');
    g.fillStyle = gradient;
    g.fillRect(0, 0, 480, 320);
    g.fillStyle = '#ecdbba';
    g.fillRect(180, 90, 120, 140);
    const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/jpeg', 0.9));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  });
  return Buffer.from(base64, 'base64');
}

/** Chooses a file in the drop zone; big files go through a scratch file. */
async function choosePhoto(page: Page, file?: { name: string; mimeType: string; buffer: Buffer }) {
  const photo = file ?? { name: 'photo.jpg', mimeType: 'image/jpeg', buffer: await jpegPhoto(page) };
  const input = page.locator('.create-page input[type=file]');
  if (photo.buffer.length < 40 * 1_048_576) return input.setInputFiles(photo);
  const path = join(scratch, photo.name);
  writeFileSync(path, photo.buffer);
  await input.setInputFiles(path);
}

const offerPhoto = (page: Page) => page.evaluate(() => (window as unknown as { offerPhoto: () => string }).offerPhoto());
const seenStatus = (page: Page) => page.evaluate(() => (window as unknown as { seenStatus: string[] }).seenStatus);
const activeTab = (page: Page) => page.locator('[aria-current=page]').first().textContent();
const statusPolls = (p: FaultProxy) => p.log.filter((r) => r.path.startsWith('/status/'));
const uploads = (p: FaultProxy) => p.log.filter((r) => r.path === '/generate');

/**
 * A proxy whose /status answers say "running" while `held` is set; with
 * `acceptAnything` the upload is answered by the proxy itself.
 */
async function holdingProxy(acceptAnything = false): Promise<{ proxy: FaultProxy; release(): void; fail(status: number | null): void }> {
  const p = await startFaultProxy({ upstream: serviceUrl() });
  let held = true;
  let failWith: number | null = null;
  // The upstream may have gzipped its answer; a replaced body is plain.
  const json = (body: string) => ({ status: 200, body, contentType: 'application/json', headers: { 'content-encoding': 'identity' } });
  p.setPlan((request) => {
    if (acceptAnything && request.path === '/generate') return json('{"job_id":"0123456789abcdef0123456789abcdef","call_id":"held-call","file_urls":{}}');
    if (!request.path.startsWith('/status/')) return undefined;
    if (failWith) return { status: failWith, body: '', contentType: 'text/plain' };
    if (held) return json('{"status":"running","stage":"深度估计中 · 测试"}');
    return undefined;
  });
  proxy = p;
  return { proxy: p, release: () => (held = false), fail: (status) => (failWith = status) };
}

describe('create page', () => {
  it('develops a JPEG: reading → uploading → processing → done, then opens the studio', async () => {
    const page = await openCreatePage();
    await expect.poll(() => page.getByText('云端服务已就绪').count()).toBe(1);
    await choosePhoto(page);
    await expect.poll(() => activeTab(page), { timeout: 60_000 }).toBe('工作室');
    const seen = await seenStatus(page);
    expect(seen[0]).toMatch(/^正在读取照片/);
    expect(seen).toContain('已接收 · 等待 GPU 唤醒');
    const uploading = seen.findIndex((s) => s.startsWith('照片上传中') || s === '照片已上传 · 等待服务确认');
    expect(uploading).toBeGreaterThan(0);
    expect(uploading).toBeLessThan(seen.indexOf('已接收 · 等待 GPU 唤醒'));
    await expect.poll(() => page.evaluate(() => localStorage.getItem('nelva-gallery-v1') ?? ''), { timeout: 30_000 }).toContain('显影场景');
  });

  it.each([
    ['a text file', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('not a photo') }],
    ['a 60 MB photo', { name: 'huge.jpg', mimeType: 'image/jpeg', buffer: Buffer.alloc(60 * 1_048_576) }],
  ])('refuses %s', async (_name, file) => {
    const page = await openCreatePage();
    await choosePhoto(page, file);
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('请选择 50MB 以内的 jpg、png、webp 或 heic 图片。');
    await page.getByRole('button', { name: '重新选择照片' }).click();
    expect(await page.getByRole('alert').count()).toBe(0);
  });

  it('a stalled read shows the waiting note, and cancel returns to idle without a message', async () => {
    const page = await openCreatePage();
    // A photo still being fetched by the system: its stream yields one chunk, then nothing.
    await page.evaluate(() => {
      File.prototype.stream = function (this: File) {
        let sent = false;
        return new ReadableStream<Uint8Array>({
          pull: (controller) => {
            if (!sent) controller.enqueue(new Uint8Array(1024));
            sent = true;
            return new Promise<void>(() => {});
          },
        });
      } as File['stream'];
    });
    await choosePhoto(page);
    await page.getByRole('progressbar', { name: '读取照片' }).waitFor();
    await expect.poll(() => page.getByText(/^正在等待系统取回原图 · /).count(), { timeout: 15_000 }).toBe(1);
    expect(await page.getByText(/照片可能存放在 iCloud/).count()).toBe(1);
    await page.getByRole('button', { name: '取消' }).click();
    await page.locator('.create-page input[type=file]').waitFor({ state: 'attached' });
    expect(await page.getByRole('alert').count()).toBe(0);
    expect(await page.getByRole('progressbar', { name: '读取照片' }).count()).toBe(0);
  });

  it('keeps developing on another tab, shows the running state on return and refuses a companion photo while busy', async () => {
    const held = await holdingProxy();
    const page = await openCreatePage(held.proxy.url);
    await choosePhoto(page);
    await page.getByText('深度估计中 · 测试').waitFor({ timeout: 30_000 });
    expect(await offerPhoto(page)).toBe('busy');

    await page.getByRole('button', { name: '作品库', exact: true }).first().click();
    const pollsBefore = statusPolls(held.proxy).length;
    await expect.poll(() => statusPolls(held.proxy).length, { timeout: 15_000 }).toBeGreaterThan(pollsBefore + 1);
    await page.getByRole('button', { name: '创作', exact: true }).first().click();
    await page.getByText('深度估计中 · 测试').waitFor();
    // The clock runs on from the start of the task (two polls at least), however long the machine took.
    const [minutes, seconds] = (await page.locator('.develop-clock').textContent())!.split(':').map(Number);
    expect(minutes * 60 + seconds).toBeGreaterThanOrEqual(5);
    expect(await page.getByRole('img', { name: '照片循环从彩色粒子聚成完整画面，表示正在处理' }).count()).toBe(1);

    held.release();
    await expect.poll(() => activeTab(page), { timeout: 30_000 }).toBe('工作室');
    expect(uploads(held.proxy)).toHaveLength(1);
    expect(await offerPhoto(page)).toBe('started');
    expect(await activeTab(page)).toBe('创作');
  });

  it('gives up after four 404 polls and resumes the same task without a new upload', async () => {
    const held = await holdingProxy();
    held.fail(404);
    const page = await openCreatePage(held.proxy.url);
    await choosePhoto(page);
    await expect.poll(() => page.getByRole('alert').textContent(), { timeout: 40_000 }).toBe('暂时无法获取进度。可继续查询原任务，不会重复提交。');
    expect(statusPolls(held.proxy)).toHaveLength(4);
    held.fail(null);
    held.release();
    await page.getByRole('button', { name: '继续查询原任务' }).click();
    await expect.poll(() => activeTab(page), { timeout: 30_000 }).toBe('工作室');
    expect(uploads(held.proxy)).toHaveLength(1);
    expect(new Set(statusPolls(held.proxy).map((r) => r.path)).size).toBe(1);
  });

  it('shows a waiting text instead of the animation for a photo the browser cannot decode', async () => {
    const held = await holdingProxy(true);
    const page = await openCreatePage(held.proxy.url);
    await choosePhoto(page, { name: 'IMG_0001.HEIC', mimeType: 'image/heic', buffer: Buffer.from('....ftypheic not decodable here') });
    await page.getByText('照片已接收，等待云端处理').waitFor({ timeout: 30_000 });
    expect(await page.getByRole('img', { name: '照片循环从彩色粒子聚成完整画面，表示正在处理' }).count()).toBe(0);
  });

  it('shows the offline text and polls again right after the network returns', async () => {
    const held = await holdingProxy();
    const page = await openCreatePage(held.proxy.url, { testClock: true });
    await choosePhoto(page);
    await page.getByText('深度估计中 · 测试').waitFor({ timeout: 30_000 });
    // From here the page clock moves only when the test moves it: a second at a time until a poll has
    // failed offline, then just past the short online delay, well short of the retry wait after a failure.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
    await context!.setOffline(true);
    const offline = page.getByText('网络中断 · 恢复后自动继续');
    while (!(await offline.count())) await page.clock.fastForward(1_000);
    const before = statusPolls(held.proxy).length;
    held.release();
    // Registered after the page's own listener, so it is called after it.
    await page.evaluate(() => addEventListener('online', () => Object.assign(window, { sawOnline: true }), { once: true }));
    await context!.setOffline(false);
    await page.waitForFunction(() => 'sawOnline' in window, undefined, { polling: 20, timeout: 0 });
    await page.clock.fastForward(500);
    await expect.poll(() => statusPolls(held.proxy).length, { timeout: 60_000 }).toBeGreaterThan(before);
  });
});
