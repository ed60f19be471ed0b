// ziv in Chromium against a reference service with its built-in guide: the
// figure after warm-up and the greeting once per session, the reaction to an
// alert, a chat that navigates, highlights and asks before a risky click, a
// photo dropped on ziv, and the chip with a damaged figure file and reduced motion.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { testPhoto } from '../library/testing/develop';
import { launchChromium, serviceUrl } from '../testing/browser';
import { startReferenceService, type ReferenceService } from '../testing/reference-service';

let browser: Browser;
let guide: ReferenceService;

interface Seen {
  bubbles: string[];
  highlights: string[];
  firstReplies: string[];
}

/** Records what ziv said and pointed at, so that short-lived states are never missed. */
function recordZiv(): void {
  const seen: Seen = { bubbles: [], highlights: [], firstReplies: [] };
  (window as unknown as { __ziv: Seen }).__ziv = seen;
  new MutationObserver((records) => {
    for (const record of records) {
      const target = record.target as Element;
      if (record.type === 'attributes' && target.hasAttribute('data-assist-highlight')) seen.highlights.push((target.textContent ?? '').trim());
    }
    const bubble = document.querySelector('.ziv-bubble');
    const said = bubble?.querySelector('p')?.textContent;
    if (said && seen.bubbles.at(-1) !== said) {
      seen.bubbles.push(said);
      // the pointer rests on a bubble that offers help, so a slow test still finds it there
      if (said.startsWith('呜…页面说')) bubble!.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));
    }
    for (const entry of document.querySelectorAll<HTMLElement>('.ziv-entry-assistant p')) {
      if (entry.dataset.seen) continue;
      entry.dataset.seen = '1';
      seen.firstReplies.push(entry.textContent ?? '');
    }
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['data-assist-highlight'] });
}

async function openContext(options: Parameters<Browser['newContext']>[0] = {}): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, ...options });
  await context.addInitScript((address) => {
    localStorage.setItem('nelva-backend-v3', address);
    localStorage.setItem('nelva-source-v3', 'local');
  }, guide.url);
  await context.addInitScript(recordZiv);
  const page = await context.newPage();
  return { context, page };
}

async function enter(page: Page): Promise<void> {
  await page.goto(`${serviceUrl()}/?nointro`);
  await page.getByRole('button', { name: '直接进入' }).click();
}

const seen = (page: Page) => page.evaluate(() => (window as unknown as { __ziv: Seen }).__ziv);
const currentTab = (page: Page) => page.locator('.nav [aria-current=page]').first().textContent();
const notes = (page: Page) => page.locator('.ziv-entry-note').allTextContents();
const GREETING = '你好呀，我是ziv～遇到报错或者想聊天，都可以点我。';

async function ask(page: Page, text: string): Promise<void> {
  const replies = await page.locator('.ziv-entry-assistant').count();
  await page.getByLabel('给ziv的消息').fill(text);
  await page.keyboard.press('Enter');
  await expect.poll(() => page.locator('.ziv-entry-assistant').count(), { timeout: 60_000 }).toBeGreaterThan(replies);
}

beforeAll(async () => {
  guide = await startReferenceService(Number(process.env.LUMORA_TEST_PORT ?? 18000) + 7, ['--assist', 'builtin']);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await guide?.stop();
});

describe('ziv', () => {
  it('greets once, reacts to an alert, chats, points, asks before a risky click and takes a dropped photo', async () => {
    const { context, page } = await openContext();
    await enter(page);
    const ziv = page.locator('.ziv[data-figure=ready]');
    await ziv.waitFor();
    await page.locator('.ziv-canvas[data-ready=true]').waitFor();
    await expect.poll(async () => (await seen(page)).bubbles).toContain(GREETING);

    // an alert on the page: one bubble offering help, which asks with the error in the context
    const alert = '上传失败：服务暂时不可用，请稍后重试';
    await page.evaluate((text) => {
      const p = document.createElement('p');
      p.setAttribute('role', 'alert');
      p.textContent = text;
      document.querySelector('.pages')?.append(p);
    }, alert);
    await page.locator('.ziv-bubble').getByText(`呜…页面说「${alert.slice(0, 28)}`).waitFor();
    const asked = page.waitForRequest((r) => r.url().endsWith('/assist'));
    // ziv may be strolling: the button is pressed where it is
    await page.locator('.ziv-bubble').getByRole('button', { name: '帮我看看' }).dispatchEvent('click');
    const body = (await asked).postDataJSON();
    expect(body.messages.at(-1)).toEqual({ role: 'user', content: `页面提示：「${alert}」。这是怎么回事？我该怎么办？` });
    expect(body.context).toMatchObject({ page: 'home', errors: [alert], online: true });
    expect(body.context.page_text).toContain('【可操作控件】');
    await expect.poll(() => page.locator('.ziv-entry-assistant').count(), { timeout: 60_000 }).toBeGreaterThan(0);
    // the guide's repair for this error opens the diagnostics panel over the page
    await expect.poll(() => notes(page)).toContain('↪ 已打开自检面板');

    // a round trip that navigates, then one that highlights a control of the new tab
    await ask(page, '带我去作品库');
    await expect.poll(() => currentTab(page)).toBe('作品库');
    await expect.poll(() => notes(page)).toContain('↪ 已切换到「作品库」');
    await ask(page, '网格在哪里？');
    await expect.poll(async () => (await seen(page)).highlights).toContain('网格');
    await expect.poll(() => notes(page)).toContain('↪ 已标出「网格」');

    // a risky click waits for the user's yes
    await ask(page, '帮我点一下修图');
    const card = page.getByRole('group', { name: '确认操作' });
    await card.getByText('要我点击「修图」吗？这一步可能会上传、生成、删除或离开本页。').waitFor();
    expect(await currentTab(page)).toBe('作品库');
    // the diagnostics panel may cover the card: the button is pressed where it is
    await card.getByRole('button', { name: '确认点击' }).dispatchEvent('click');
    await expect.poll(() => currentTab(page)).toBe('修图');
    await expect.poll(() => notes(page)).toContain('↪ 已点击「修图」');

    // a reload keeps the chat and does not greet again
    await page.reload();
    await page.getByRole('button', { name: '直接进入' }).click();
    await ziv.waitFor();
    await page.getByRole('button', { name: '和ziv聊天' }).click();
    await expect.poll(() => notes(page)).toContain('↪ 已点击「修图」');
    await page.getByRole('button', { name: '关闭对话' }).click();

    // a photo dropped on ziv goes to the create page and starts developing
    const developing = page.waitForRequest((r) => r.url().endsWith('/generate'));
    await page.evaluate((base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      data.items.add(new File([bytes], 'photo.jpg', { type: 'image/jpeg' }));
      const target = document.querySelector('.ziv-hit')!;
      for (const type of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
    }, testPhoto().toString('base64'));
    await developing;
    await expect.poll(() => currentTab(page)).toBe('创作');
    await expect.poll(async () => (await seen(page)).bubbles).toContain('收到！我这就把照片传到云端显影～');
    await expect.poll(async () => (await seen(page)).bubbles, { timeout: 120_000 }).toContain('开始显影啦！第一次唤醒 GPU 可能要几分钟，我陪你等～');
    // this page load's bubbles came after the figure was ready: none of them is the greeting
    expect((await seen(page)).bubbles).not.toContain(GREETING);
    await context.close();
  }, 600_000);

  it('falls back to the chip with a damaged figure file, and shows replies at once with reduced motion', async () => {
    const { context, page } = await openContext({ reducedMotion: 'reduce' });
    await page.route('**/companion/whale/ziv.figure.json', (route) => route.fulfill({ contentType: 'application/json', body: '{"format":"lumora-figure/1","canvas":{"width":1,"height":1}}' }));
    const warnings: string[] = [];
    page.on('console', (message) => message.type() === 'warning' && warnings.push(message.text()));
    await enter(page);
    await page.locator('.ziv[data-figure=failed]').waitFor();
    await page.getByRole('button', { name: '展开ziv并聊天' }).click();
    expect(warnings.some((text) => text.startsWith('[ziv] 形象未能加载，改用小按钮：'))).toBe(true);
    await ask(page, '你好');
    const reply = await page.locator('.ziv-entry-assistant').last().textContent();
    expect(reply).toContain('内置向导');
    expect((await seen(page)).firstReplies).toEqual([reply]);
    await context.close();
  }, 600_000);
});
