// The 修图 tab in Chromium against a reference service with its photo editor
// on: a photo is developed once through the create page, then edited,
// exported, redeveloped and reloaded in one browser profile.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page, Route } from 'playwright-core';
import { testPhoto } from '../library/testing/develop';
import { launchChromium, serviceUrl } from '../testing/browser';
import { startReferenceService, type ReferenceService } from '../testing/reference-service';

let browser: Browser;
let editor: ReferenceService;
let context: BrowserContext;
let page: Page;

const activeTab = () => page.locator('[aria-current=page]').first().textContent();
const tab = (name: string) => page.getByRole('button', { name, exact: true }).first();
const versions = () => page.locator('.retouch-version img');
const send = () => page.getByRole('button', { name: '发送', exact: true });
const redevelop = () => page.getByRole('button', { name: '⟳ 重新渲染成 3D' });
const workCount = () => page.evaluate(() => (JSON.parse(localStorage.getItem('nelva-gallery-v1') ?? '[]') as unknown[]).length);

async function openRetouch(): Promise<void> {
  await tab('修图').click();
  await page.locator('.retouch-page').waitFor();
}

/** Holds the page's POST requests to `path` until the test lets them reach the service. */
async function holdPosts(path: string): Promise<{ held: () => number; release(): Promise<void> }> {
  const waiting: Route[] = [];
  const pattern = `**/${path}`;
  await page.route(pattern, (route) => {
    if (route.request().method() !== 'POST') return route.continue();
    waiting.push(route);
  });
  return {
    held: () => waiting.length,
    async release() {
      for (const route of waiting.splice(0)) await route.continue();
      await page.unroute(pattern);
    },
  };
}

beforeAll(async () => {
  editor = await startReferenceService(Number(process.env.LUMORA_TEST_PORT ?? 18000) + 1, ['--enhance']);
  browser = await launchChromium();
  context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  await context.addInitScript((address) => {
    localStorage.setItem('nelva-backend-v3', address);
    localStorage.setItem('nelva-source-v3', 'local');
  }, editor.url);
  page = await context.newPage();
  await page.goto(`${serviceUrl()}/?nointro`);
  await page.getByRole('button', { name: '直接进入' }).click();
  await openRetouch();
  // no work yet: the way to the create page
  await page.getByRole('heading', { name: '服务内置修图。' }).waitFor();
  await page.getByRole('button', { name: '去创作' }).click();
  await page.getByRole('heading', { name: '从一张照片开始。' }).waitFor();
  await page.locator('.create-page input[type=file]').setInputFiles({ name: 'photo.jpg', mimeType: 'image/jpeg', buffer: testPhoto() });
  await page.locator('[aria-current=page]').filter({ hasText: '工作室' }).first().waitFor();
  await openRetouch();
});

afterAll(async () => {
  await browser?.close();
  await editor?.stop();
});

describe('retouch tab', () => {
  it('asks for a key in custom mode, forwards a typed key that the service refuses, and never stores it', async () => {
    const panel = page.getByRole('region', { name: '修图 API 设置' });
    await panel.getByText('服务内置修图').click();
    await panel.getByLabel('使用我的 API').check();
    await page.getByText('请先填写你的外部修图模型 API Key，或切回站长提供的服务。').waitFor();
    await page.getByLabel('修图提示词').fill('暖一点');
    expect(await send().isDisabled()).toBe(true);

    const secret = 'sk-test-0123456789abcdef';
    await panel.getByLabel('外部模型 API Key').fill(secret);
    const request = page.waitForRequest((r) => r.url().endsWith('/edit'));
    await send().click();
    expect((await request).postDataJSON()).toMatchObject({ ark_api_key: secret, prompt: '暖一点' });
    const refusal = page.getByRole('alert').filter({ hasText: '修图失败：' });
    await refusal.waitFor();
    expect(await versions().count()).toBe(0);
    const stored = await page.evaluate(() => Object.keys(localStorage).map((k) => k + (localStorage.getItem(k) ?? '')).join('\n'));
    expect(stored).not.toContain(secret);

    await panel.getByRole('button', { name: '清除并恢复默认' }).click();
    expect(await panel.getByLabel('站长提供的服务').isChecked()).toBe(true);
    await page.getByRole('button', { name: '清空对话' }).click();
  });

  it('edits with a preset into a new version, exports it as a download', async () => {
    const picker = page.getByRole('region', { name: '精细修图预设' });
    await picker.getByRole('button', { name: /胶片模拟/ }).click();
    await picker.getByRole('button', { name: /Velvia/ }).click();
    expect((await page.getByLabel('修图提示词').inputValue()).split('\n')[0]).toBe('把照片调成富士 Velvia 50 反转片的色彩风格：');
    await picker.getByRole('button', { name: /空间延展/ }).click();
    await page.getByText('这次将向四周扩展 25% 画布。').waitFor();

    const request = page.waitForRequest((r) => r.url().endsWith('/edit'));
    await send().click();
    expect((await request).postDataJSON()).toMatchObject({ pad_ratio: 0.25, base: '', edit_strength: 'gentle', output_resolution: '1k' });
    await expect.poll(() => versions().count()).toBe(1);
    expect(await page.getByText('这次将向四周扩展').count()).toBe(0);
    await expect.poll(() => versions().first().evaluate((img: HTMLImageElement) => img.naturalWidth)).toBeGreaterThan(0);
    await page.getByText('这件作品共修过 1 版，对话已自动保存').waitFor();
    await page.getByText(/^第 1 版 · \d+×\d+$/).waitFor();
    expect(await page.getByLabel('修图提示词').inputValue()).toBe('');

    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: '导出图片' }).click();
    expect((await download).suggestedFilename()).toMatch(/^Lumora_修图_\d{8}-\d{4}_\d+x\d+\.jpg$/);
    await page.getByText('已开始下载').waitFor();
  });

  it('lets editing and redeveloping exclude each other; the redeveloped version opens as a new work in the studio', async () => {
    const edits = await holdPosts('edit');
    await page.getByRole('region', { name: '精细修图预设' }).getByRole('button', { name: /日落暖调/ }).click();
    await send().click();
    await expect.poll(edits.held).toBe(1);
    await page.getByText('修图器正在改图…可以先去别的页面，改好会留在这里').waitFor();
    expect(await redevelop().isDisabled()).toBe(true);
    expect(await page.getByRole('button', { name: '清空对话' }).isDisabled()).toBe(true);
    await page.getByLabel('修图提示词').fill('再来一次');
    expect(await send().isDisabled()).toBe(true);
    await edits.release();
    await expect.poll(() => versions().count()).toBe(2);

    const works = await workCount();
    // The redevelopment waits at its first request until its running state has been seen.
    const rerender = await holdPosts('rerender');
    await redevelop().last().click();
    await expect.poll(rerender.held).toBe(1);
    await page.getByText('正在用这张图重新显影 3D 场景…').waitFor();
    expect(await send().isDisabled()).toBe(true);
    await rerender.release();
    await expect.poll(activeTab, { timeout: 240_000 }).toBe('工作室');
    await expect.poll(workCount).toBe(works + 1);
  }, 600_000);

  it('marks an edit cut off by a reload as interrupted and finds its version once the service has finished it', async () => {
    // the redeveloped work is current; it belongs to the same job, so it shares the conversation
    await openRetouch();
    const before = await versions().count();
    let answered!: () => void;
    const finished = new Promise<void>((resolve) => (answered = resolve));
    let held = false;
    // The first edit reaches the service from the test; its answer never reaches the page.
    // The route stays in place: removing it would let the held request through as a second edit.
    await page.route('**/edit', async (route) => {
      if (route.request().method() !== 'POST' || held) return route.continue();
      held = true;
      await route.fetch().catch(() => undefined);
      answered();
    });
    await page.getByLabel('修图提示词').fill('暖一点');
    await send().click();
    await finished;
    await page.reload();
    await page.getByRole('button', { name: '直接进入' }).click();
    await openRetouch();
    await page.getByRole('heading', { name: '服务内置修图。' }).waitFor(); // no current work after a reload
    await tab('作品库').click();
    await page.getByRole('button', { name: /打开场景/ }).first().click();
    await page.locator('[aria-current=page]').filter({ hasText: '工作室' }).first().waitFor();
    await openRetouch();
    await expect.poll(() => versions().count()).toBe(before + 1);
    expect(await page.locator('.retouch-interrupted').count()).toBe(0);
    await page.getByText(`第 ${before + 1} 版`, { exact: false }).first().waitFor();
  });
});
