// The assistant's page side in Chromium, inside the real app, against a
// service with its built-in guide: the page reading of a real page, a reply's
// actions clicking, highlighting and navigating, a risky click waiting for
// "确认操作", a ticket filed with its number, and a blank 3D view waited out.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, serviceUrl } from '../../testing/browser';
import { startReferenceService, type ReferenceService } from '../../testing/reference-service';
import { openWorkspaceWithProbe } from './testing/open-workspace';

interface Probe {
  notes: string[];
  readPage(options?: { images?: boolean }): { text: string; image: string | null; count: number; omitted: number };
  capture3DView(limitMs?: number): Promise<string | null>;
  readFiles(): Promise<{ read: string; refused: string }>;
  ask(question: string): Promise<{ reply: string; actions: Array<Record<string, unknown>> }>;
  pending(): { kind: string; question: string; confirmLabel: string } | null;
  confirm(): Promise<void>;
}
declare const assistantProbe: Probe;

let browser: Browser;
let guide: ReferenceService;
let page: Page;

const notes = () => page.evaluate(() => assistantProbe.notes.slice());

// Controls of our own beside the real page: one harmless, one risky, and
// content the assistant must not see as written.
async function addFixtures(): Promise<void> {
  await page.evaluate(() => {
    const fixture = document.createElement('section');
    fixture.id = 'assist-fixture';
    fixture.innerHTML = `
      <p>密钥 sk-abcdefghijklmnopqrst 与任务 0123456789abcdef0123456789abcdef01234567</p>
      <div data-assist-private>私密的吉祥物文字</div>
      <input value="输入框里的文字">
      <button type="button" id="harmless">查看示例</button>
      <button type="button" id="risky">删除示例作品</button>
      <a href="/help" target="_blank" id="new-window">帮助文档</a>
      <div class="screen" data-scene-ready><canvas width="64" height="32"></canvas></div>`;
    const clicks: string[] = [];
    fixture.querySelectorAll('button').forEach((button) => button.addEventListener('click', () => clicks.push(button.id)));
    const marked: string[] = [];
    new MutationObserver((records) => {
      for (const record of records) {
        const element = record.target as Element;
        if (element.hasAttribute('data-assist-highlight')) marked.push(element.textContent?.trim() ?? '');
      }
    }).observe(document.body, { subtree: true, attributeFilter: ['data-assist-highlight'] });
    Object.assign(window, { fixtureClicks: clicks, fixtureMarked: marked });
    document.querySelector('.showcase-workspace')!.prepend(fixture);
  });
}

const clicks = () => page.evaluate(() => (window as unknown as { fixtureClicks: string[] }).fixtureClicks.slice());
const marked = () => page.evaluate(() => (window as unknown as { fixtureMarked: string[] }).fixtureMarked.slice());

beforeAll(async () => {
  guide = await startReferenceService(Number(process.env.LUMORA_TEST_PORT ?? 18000) + 1, ['--assist', 'builtin']);
  browser = await launchChromium();
  page = await openWorkspaceWithProbe(browser, serviceUrl(), guide.url);
  await addFixtures();
});

afterAll(async () => {
  await browser?.close();
  await guide?.stop();
});

describe('the assistant on a real page', () => {
  it('reads the page with numbered controls, leaving out private and typed text and hiding secrets', async () => {
    const { text, refs } = await page.evaluate(() => ({
      text: assistantProbe.readPage().text,
      refs: [...document.querySelectorAll('[data-assist-ref]')].map((element) => element.getAttribute('data-assist-ref')),
    }));
    expect(text).toContain('【可操作控件】');
    expect(text).toMatch(/\[c\d+\] 按钮「查看示例」/);
    expect(text).toMatch(/\[c\d+\] 按钮「删除示例作品」/);
    expect(text).toContain('密钥 [密钥已隐藏] 与任务 [编号已隐藏]');
    expect(text).toMatch(/【滚动位置】/);
    for (const hidden of ['私密的吉祥物文字', '输入框里的文字', 'sk-abc']) expect(text).not.toContain(hidden);
    const controls = text.split('【可操作控件】\n')[1].split('\n').filter((line) => /^\[[ch]\d+\]/.test(line));
    expect(controls.length).toBeGreaterThan(3);
    expect(refs).toEqual(controls.map((line) => line.slice(1, line.indexOf(']'))));
  });

  it('clicks a harmless control, highlights one it is asked about, and holds a risky click for "确认操作"', async () => {
    await page.evaluate(() => assistantProbe.ask('帮我点一下查看示例'));
    expect(await clicks()).toEqual(['harmless']);
    expect(await notes()).toContain('↪ 已点击「查看示例」');

    await page.evaluate(() => assistantProbe.ask('删除示例作品在哪里？'));
    expect(await marked()).toContain('删除示例作品');
    expect(await notes()).toContain('↪ 已标出「删除示例作品」');

    await page.evaluate(() => assistantProbe.ask('帮我点一下删除示例作品'));
    expect(await page.evaluate(() => assistantProbe.pending())).toMatchObject({ kind: 'click', confirmLabel: '确认点击' });
    expect(await clicks()).toEqual(['harmless']);
    await page.evaluate(() => assistantProbe.confirm());
    expect(await clicks()).toEqual(['harmless', 'risky']);

    // harmless words, but it opens a new window
    await page.evaluate(() => assistantProbe.ask('帮我点一下帮助文档'));
    expect(await page.evaluate(() => assistantProbe.pending())).toMatchObject({ kind: 'click', question: expect.stringContaining('帮助文档') });
  });

  it('attaches at most eight page images as one contact sheet and says how many were left out', async () => {
    const { reading, others } = await page.evaluate(async () => {
      // the page's own pictures (the overview's demos, for one) are read too, after the fixture's
      const before = assistantProbe.readPage({ images: true });
      const gallery = document.createElement('div');
      gallery.id = 'assist-images';
      const loads = Array.from({ length: 10 }, (_, i) => {
        const canvas = document.createElement('canvas');
        canvas.width = 160;
        canvas.height = 120;
        const context = canvas.getContext('2d')!;
        context.fillStyle = `hsl(${i * 36} 70% 50%)`;
        context.fillRect(0, 0, 160, 120);
        const image = new Image();
        image.alt = `示例图 ${i + 1}`;
        image.src = canvas.toDataURL('image/png');
        gallery.append(image);
        return image.decode();
      });
      document.querySelector('#assist-fixture')!.append(gallery);
      await Promise.all(loads);
      const result = assistantProbe.readPage({ images: true });
      gallery.remove();
      return { reading: result, others: before.count + before.omitted };
    });
    expect(reading).toMatchObject({ count: 8, omitted: others + 2 });
    expect(reading.image).toMatch(/^data:image\/jpeg;base64,/);
    expect(reading.text).toContain('图 8：示例图 8');
    expect(reading.text).not.toContain('图 9：');
    expect(reading.text).toContain(`另有 ${others + 2} 张图片未读取，请打开具体作品或附截图查看。`);
    // an image file given to the assistant, and one that does not decode
    expect(await page.evaluate(() => assistantProbe.readFiles())).toEqual({ read: 'data:image/jpeg;base64,', refused: '浏览器无法读取图片。' });
  });

  it('proposes a ticket it cannot help with, and files it with its number once confirmed', async () => {
    const answer = await page.evaluate(() => assistantProbe.ask('页面提示：「一个从没见过的奇怪故障」。这是怎么回事？'));
    expect(answer.actions.map((action) => action.type)).toEqual(['ticket']);
    expect(await page.evaluate(() => assistantProbe.pending())).toMatchObject({ kind: 'ticket', confirmLabel: '提交工单' });
    await page.evaluate(() => assistantProbe.confirm());
    expect((await notes()).at(-1)).toMatch(/^↪ 工单已提交（编号 \d+），开发者会根据它排查和修复$/);
  });

  it('waits out a blank 3D view and takes it once it shows something', async () => {
    const blank = await page.evaluate(async () => {
      const canvas = document.querySelector<HTMLCanvasElement>('#assist-fixture canvas')!;
      const context = canvas.getContext('2d')!;
      context.fillStyle = '#334';
      context.fillRect(0, 0, 64, 32);
      return assistantProbe.capture3DView(1500);
    });
    expect(blank).toBeNull();
    const drawn = await page.evaluate(async () => {
      const context = document.querySelector<HTMLCanvasElement>('#assist-fixture canvas')!.getContext('2d')!;
      context.fillStyle = '#fff';
      context.fillRect(0, 0, 32, 32);
      return assistantProbe.capture3DView(120_000);
    });
    expect(drawn).toMatch(/^data:image\/jpeg;base64,/);
  });

  it('navigates to the tab a reply names', async () => {
    await page.evaluate(() => assistantProbe.ask('带我去作品库看看'));
    expect(await notes()).toContain('↪ 已切换到「作品库」');
    await expect.poll(() => page.locator('[aria-current=page]').first().textContent()).toContain('作品库');
  });
});
