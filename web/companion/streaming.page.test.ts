// ziv with a chat model that streams its answers, in Chromium against the
// reference service: the reply types out while the model is still writing
// it, then its actions run.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, serviceUrl } from '../testing/browser';
import { startReferenceService, type ReferenceService } from '../testing/reference-service';
import { startChatModel, type ChatModel } from './testing/chat-model';

const PORT = Number(process.env.LUMORA_TEST_PORT ?? 18000);
let browser: Browser;
let model: ChatModel;
let service: ReferenceService;

beforeAll(async () => {
  model = await startChatModel(PORT + 14);
  service = await startReferenceService(PORT + 13, ['--assist', 'openai', '--assist-url', model.url, '--assist-model', 'test-model']);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await model?.stop();
});

async function openPage(viewport: { width: number; height: number }): Promise<Page> {
  const context = await browser.newContext({ viewport });
  await context.addInitScript((address) => {
    localStorage.setItem('nelva-backend-v3', address);
    localStorage.setItem('nelva-source-v3', 'local');
  }, service.url);
  const page = await context.newPage();
  await page.goto(`${serviceUrl()}/?nointro`);
  await page.getByRole('button', { name: '直接进入' }).click();
  await page.locator('.ziv').waitFor();
  return page;
}

async function send(page: Page, text: string): Promise<void> {
  await page.getByLabel('给ziv的消息').fill(text);
  await page.keyboard.press('Enter');
}

/** A model answer whose reply is `reply` cut into the given parts, then `rest` of the answer object. */
const answerPieces = (parts: string[], rest = '') => [`{"reply": "${parts[0]}`, ...parts.slice(1), `"${rest}}`];

const lastReply = async (page: Page) => (await page.locator('.ziv-entry-assistant p').allTextContents()).at(-1);
const notes = (page: Page) => page.locator('.ziv-entry-note').allTextContents();

describe('ziv with a streaming model', () => {
  it('types the reply out while the model is still writing it, then runs its actions', async () => {
    const page = await openPage({ width: 1280, height: 860 });
    const answer = model.answer({ pieces: answerPieces(['第一段，', '还有第二段。'], ', "mood": "happy", "actions": [{"type": "navigate", "page": "gallery"}]'), holdBefore: 1 });
    await page.getByRole('button', { name: '和ziv聊天' }).click();
    await send(page, '带我去作品库');
    // the model holds the rest of its answer: what it wrote so far is already shown
    await expect.poll(() => lastReply(page)).toBe('第一段，');
    expect(await page.getByLabel('ziv正在输入').count()).toBe(0);
    expect(await page.locator('.ziv-send').isDisabled()).toBe(true);
    answer.release();
    await expect.poll(() => lastReply(page)).toBe('第一段，还有第二段。');
    await expect.poll(() => notes(page)).toContain('↪ 已切换到「作品库」');
    await page.context().close();
  });
});
