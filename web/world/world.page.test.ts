// The world card and the world view in Chromium: demo mode on the shared
// service (world generation off), and real generations on a service of
// their own with a short generation time.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchChromium, serviceUrl } from '../testing/browser';
import { startReferenceService, type ReferenceService } from '../testing/reference-service';
import { cardState, developInStudio, openProduct, reopenFromLibrary } from './testing/world-page';

let browser: Browser;
let context: BrowserContext | undefined;
let service: ReferenceService | undefined;
const PORT = Number(process.env.LUMORA_TEST_PORT ?? 18000);
const shots = process.env.LUMORA_WORLD_SHOTS;

beforeAll(async () => {
  browser = await launchChromium();
}, 120_000);

afterAll(async () => {
  await browser?.close();
});

afterEach(async () => {
  await context?.close();
  await service?.stop();
  context = service = undefined;
});

interface StoredTask {
  operationId: string;
  expectedSeconds?: number;
  requestId?: string;
  started: number;
  status: string;
}

const storedTasks = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem('nelva-world-v1') ?? '{}') as Record<string, StoredTask>);
const onlyTask = async (page: Page) => Object.values(await storedTasks(page))[0];

/** The world calls the page sends, by kind. */
function worldCalls(ctx: BrowserContext) {
  const seen = { generate: 0, lookup: 0 };
  ctx.on('request', (r) => {
    if (r.method() === 'POST' && r.url().includes('/world/generate')) seen.generate++;
    if (r.method() === 'GET' && r.url().includes('/world/requests/')) seen.lookup++;
  });
  return seen;
}

/** A world service of its own with the given test settings, and the product pointed at it, in the studio. */
async function studioOnWorldService(k: number, flags: string[]) {
  service = await startReferenceService(PORT + k, ['--world', ...flags]);
  const opened = await openProduct(browser, service.url);
  context = opened.context;
  const calls = worldCalls(context);
  await developInStudio(opened.page);
  return { page: opened.page, calls };
}

describe('world card with the service generating worlds', () => {
  it('creates a world, picks it up again after a reload, opens it, walks and takes a screenshot', async () => {
    const { page, calls } = await studioOnWorldService(1, ['--world-seconds', '25']);
    const card = page.locator('#world-card');
    await card.getByText('照片会发送给重建服务生成世界。').waitFor();
    expect(await card.getByText('演示模式').count()).toBe(0);
    await card.getByRole('radio', { name: /速写/ }).click();
    const prompt = card.getByLabel('补充描述（可选）');
    await prompt.fill('黄昏的院子');
    // Enter that confirms a word of the input method does not start anything; a plain Enter does.
    await prompt.dispatchEvent('keydown', { key: 'Enter', code: 'Enter', keyCode: 229, isComposing: true, bubbles: true });
    await page.waitForTimeout(500);
    expect(calls.generate).toBe(0);
    await prompt.press('Enter');
    await card.locator('.world-connection[data-state=live]').waitFor({ timeout: 60_000 });
    if (shots) await card.screenshot({ path: `${shots}/card-pending.png` });
    const before = await onlyTask(page);
    expect(before).toMatchObject({ status: 'pending', operationId: expect.stringMatching(/.+/), requestId: expect.stringMatching(/^req_[0-9a-f]{32}$/) });

    await reopenFromLibrary(page);
    const after = await onlyTask(page);
    if (after.status === 'pending') await card.locator('.world-connection[data-state=live]').waitFor({ timeout: 60_000 });
    expect(after).toMatchObject({ operationId: before.operationId, started: before.started });

    await card.getByRole('heading', { name: '世界已生成。' }).waitFor({ timeout: 180_000 });
    expect(calls.generate).toBe(1);
    await card.getByRole('img', { name: '生成的世界' }).waitFor();
    await card.getByText('黄昏的院子').waitFor();
    if (shots) await card.screenshot({ path: `${shots}/card-done.png` });

    await card.getByRole('button', { name: '走进世界 →' }).last().click();
    const walk = page.getByRole('dialog', { name: '走进世界' });
    await walk.getByRole('button', { name: '截图' }).and(page.locator(':enabled')).waitFor({ timeout: 240_000 });
    expect(await walk.getByRole('tab', { name: '行走' }).getAttribute('aria-selected')).toBe('true');
    expect(await walk.getByRole('tablist', { name: '画质' }).count()).toBe(1);
    if (shots) await page.screenshot({ path: `${shots}/walk-start.png` });

    await page.keyboard.down('KeyW');
    await page.keyboard.up('KeyW');

    const download = page.waitForEvent('download');
    await walk.getByRole('button', { name: '截图' }).click();
    expect((await download).suggestedFilename()).toMatch(/^Lumora_世界_\d+\.png$/);
    await walk.getByText('截图已下载').waitFor();

    await walk.getByRole('button', { name: '离开世界（Esc）' }).click();
    await walk.waitFor({ state: 'detached' });
  }, 900_000);

  it('keeps a start answered by a gateway error, finds the same generation by its request id, and gives it up with two clicks', async () => {
    const { page, calls } = await studioOnWorldService(3, ['--world-drop-answer', '502', '--world-seconds', '3600']);
    const card = page.locator('#world-card');
    await card.getByRole('button', { name: '✦ 创建场景' }).click();
    await card.locator('.world-connection[data-state=live]').waitFor({ timeout: 60_000 });
    expect(calls).toMatchObject({ generate: 1 });
    expect(calls.lookup).toBeGreaterThan(0);
    const task = await onlyTask(page);
    expect(task).toMatchObject({ status: 'pending', operationId: expect.stringMatching(/.+/) });

    // Three times the expected time later (the start moved back), the card offers to give up;
    // the service expects the hour its test setting asks a generation to last.
    expect(task).toMatchObject({ expectedSeconds: 3600 });
    await page.evaluate(() => {
      const tasks = JSON.parse(localStorage.getItem('nelva-world-v1')!);
      for (const t of Object.values<{ started: number }>(tasks)) t.started -= 3 * 3600_000 + 5_000;
      localStorage.setItem('nelva-world-v1', JSON.stringify(tasks));
    });
    await reopenFromLibrary(page);
    await card.getByText('比平时久一些，仍在生成', { exact: false }).waitFor();
    await card.getByRole('button', { name: '等太久了，放弃这次生成' }).click();
    await card.getByRole('button', { name: '再点一次：放弃这次生成' }).click();
    await expect.poll(() => cardState(page)).toBe('idle');
    expect(await storedTasks(page)).toEqual({});
    expect(calls.generate).toBe(1);
  }, 600_000);
});


describe('world card in demo mode', () => {
  it('runs the demo flow and opens the work’s own scene in fly mode without a quality picker', async () => {
    const opened = await openProduct(browser, serviceUrl());
    context = opened.context;
    const { page } = opened;
    await developInStudio(page);
    const card = page.locator('#world-card');
    await card.getByText('演示模式').waitFor();
    await card.getByText('演示：约 15 秒走完整个流程。').waitFor();
    if (shots) await card.screenshot({ path: `${shots}/card-demo-idle.png` });

    await card.getByRole('button', { name: '✦ 创建场景' }).click();
    await expect.poll(() => cardState(page)).toBe('pending');
    await card.getByRole('list', { name: '生成进度' }).waitFor();
    if (shots) await card.screenshot({ path: `${shots}/card-demo-pending.png` });
    await card.getByRole('heading', { name: '世界已生成。' }).waitFor({ timeout: 60_000 });
    expect(await cardState(page)).toBe('done');
    if (shots) await card.screenshot({ path: `${shots}/card-demo-done.png` });

    await card.getByRole('button', { name: '走进世界 →' }).last().click();
    const walk = page.getByRole('dialog', { name: '走进世界' });
    await walk.getByText('演示 · 你的场景').waitFor();
    expect(await page.evaluate(() => document.documentElement.hasAttribute('data-immersive'))).toBe(true);
    expect(await walk.getByRole('tablist', { name: '画质' }).count()).toBe(0);
    expect(await walk.getByRole('tab', { name: '飞行' }).getAttribute('aria-selected')).toBe('true');
    await walk.getByRole('button', { name: '截图' }).and(page.locator(':enabled')).waitFor({ timeout: 180_000 });

    await page.keyboard.press('Escape');
    await walk.waitFor({ state: 'detached' });
    expect(await page.evaluate(() => document.documentElement.hasAttribute('data-immersive'))).toBe(false);
  });
});
