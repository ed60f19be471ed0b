// The world card and the world view in Chromium, on one work developed once
// for the file: real generations on a world service with a short generation
// time or a fault, and demo mode on a service with world generation off.
// Each test starts its service on a fresh copy of the developed work's data
// and opens the work again with no world state left from an earlier test.
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page, Request } from 'playwright-core';
import { launchChromium } from '../testing/browser';
import { startReferenceService, type ReferenceService } from '../testing/reference-service';
import { cardState, developInStudio, enter, openProduct, reopenFromLibrary } from './testing/world-page';

let browser: Browser;
let context: BrowserContext;
let page: Page;
/** The service data holding the developed work, copied for each test. */
let developedData: string;
let service: ReferenceService | undefined;
let serviceData: string | undefined;
let stopCounting: (() => void) | undefined;
const PORT = Number(process.env.LUMORA_TEST_PORT ?? 18000) + 1;
const shots = process.env.LUMORA_WORLD_SHOTS;

beforeAll(async () => {
  browser = await launchChromium();
  developedData = mkdtempSync(join(tmpdir(), 'lumora-world-'));
  const developing = await startReferenceService(PORT, ['--world'], developedData);
  try {
    ({ context, page } = await openProduct(browser, developing.url));
    await developInStudio(page);
  } finally {
    await developing.stop();
  }
}, 600_000);

afterAll(async () => {
  await browser?.close();
  if (developedData) rmSync(developedData, { recursive: true, force: true });
});

afterEach(async () => {
  stopCounting?.();
  await service?.stop();
  if (serviceData) rmSync(serviceData, { recursive: true, force: true });
  service = serviceData = stopCounting = undefined;
});

interface StoredTask {
  operationId: string;
  requestId?: string;
  started: number;
  status: string;
}

const storedTasks = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem('nelva-world-v1') ?? '{}') as Record<string, StoredTask>);
const onlyTask = async (page: Page) => Object.values(await storedTasks(page))[0];

/** The world calls the page sends, by kind, until the test ends. */
function worldCalls() {
  const seen = { generate: 0, lookup: 0 };
  const count = (r: Request) => {
    if (r.method() === 'POST' && r.url().includes('/world/generate')) seen.generate++;
    if (r.method() === 'GET' && r.url().includes('/world/requests/')) seen.lookup++;
  };
  context.on('request', count);
  stopCounting = () => context.off('request', count);
  return seen;
}

/**
 * The developed work on a service started with `flags` on a copy of its data,
 * opened again in the studio with no world task or model choice stored.
 */
async function studioOn(flags: string[]) {
  serviceData = mkdtempSync(join(tmpdir(), 'lumora-world-'));
  cpSync(developedData, serviceData, { recursive: true });
  service = await startReferenceService(PORT, flags, serviceData);
  // A page of its own, so nothing an earlier test left running carries over.
  await page.close();
  page = await context.newPage();
  await enter(page);
  await page.evaluate(() => {
    localStorage.removeItem('nelva-world-v1');
    localStorage.removeItem('nelva-world-model');
  });
  const calls = worldCalls();
  await reopenFromLibrary(page);
  return { calls };
}

describe('world card with the service generating worlds', () => {
  it('creates a world, picks it up again after a reload, opens it, walks and takes a screenshot', async () => {
    const { calls } = await studioOn(['--world', '--world-seconds', '25']);
    const card = page.locator('#world-card');
    await card.getByText('照片会发送给重建服务生成世界。').waitFor();
    expect(await card.getByText('演示模式').count()).toBe(0);
    await card.getByRole('radio', { name: /速写/ }).click();
    await card.getByLabel('补充描述（可选）').fill('黄昏的院子');
    await card.getByRole('button', { name: '✦ 创建场景' }).click();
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
    const { calls } = await studioOn(['--world', '--world-drop-answer', '502', '--world-seconds', '3600']);
    const card = page.locator('#world-card');
    await card.getByRole('button', { name: '✦ 创建场景' }).click();
    await card.locator('.world-connection[data-state=live]').waitFor({ timeout: 60_000 });
    expect(calls).toMatchObject({ generate: 1 });
    expect(calls.lookup).toBeGreaterThan(0);
    const task = await onlyTask(page);
    expect(task).toMatchObject({ status: 'pending', operationId: expect.stringMatching(/.+/) });

    // Three times the expected time later (the start moved back), the card offers to give up.
    await page.evaluate(() => {
      const tasks = JSON.parse(localStorage.getItem('nelva-world-v1')!);
      for (const t of Object.values<{ started: number }>(tasks)) t.started -= 3 * 300_000 + 5_000;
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
    await studioOn([]);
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
  }, 600_000);
});
