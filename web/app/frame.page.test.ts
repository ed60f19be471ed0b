// The page frame in real Chromium against the reference service.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContextOptions, Page } from 'playwright-core';
import { launchChromium, serviceUrl } from '../testing/browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

async function openFrame(options: BrowserContextOptions & { init?: () => void; enter?: boolean } = {}): Promise<Page> {
  const { init, enter = true, ...contextOptions } = options;
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, ...contextOptions });
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  await page.goto(`${serviceUrl()}/?nointro`);
  if (enter) {
    await page.getByRole('button', { name: '直接进入' }).click();
    await page.locator('.showcase-workspace:not([inert])').waitFor();
  }
  return page;
}

const navTab = (page: Page, label: string) => page.locator('.nav-tabs').getByRole('button', { name: label });
const currentTab = (page: Page) => page.locator('.nav-tabs [aria-current="page"]').innerText();

describe('tabs', () => {
  it('switch by click and by arrow keys', async () => {
    const page = await openFrame();
    expect(await currentTab(page)).toBe('概览');
    await navTab(page, '作品库').click();
    expect(await currentTab(page)).toBe('作品库');
    await navTab(page, '作品库').focus();
    await page.keyboard.press('ArrowLeft');
    expect(await currentTab(page)).toBe('修图');
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('修图');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    expect(await currentTab(page)).toBe('概览'); // wraps around
    await page.getByRole('button', { name: '开始创作' }).click();
    expect(await currentTab(page)).toBe('创作');
    await page.context().close();
  });

  it('a switch plays the route wipe; choosing the current tab does not', async () => {
    const page = await openFrame();
    expect(await page.locator('.route-wipe').count()).toBe(0);
    await navTab(page, '创作').click();
    await page.locator('.route-wipe').evaluate((el) => el.setAttribute('data-seen', ''));
    await navTab(page, '创作').click();
    expect(await page.locator('.route-wipe[data-seen]').count()).toBe(1);
    await navTab(page, '修图').click();
    expect(await page.locator('.route-wipe:not([data-seen])').count()).toBe(1);
    await page.context().close();
  });

  it('dragging the pill past the last tab rubber-bands and lands on the last tab', async () => {
    const page = await openFrame();
    const bar = await page.locator('.nav-tabs').boundingBox();
    const first = await navTab(page, '概览').boundingBox();
    await page.mouse.move(first!.x + first!.width / 2, first!.y + first!.height / 2);
    await page.mouse.down();
    await page.mouse.move(bar!.x + bar!.width + 90, first!.y + 10, { steps: 12 });
    const pill = await page.locator('.nav-tabs .lg-pill').boundingBox();
    // 90 px and more past the end shows only a third of the overshoot
    expect(pill!.x + pill!.width).toBeLessThan(bar!.x + bar!.width + 45);
    expect(pill!.x + pill!.width).toBeGreaterThan(bar!.x + bar!.width);
    await page.mouse.up();
    expect(await currentTab(page)).toBe('作品库');
    await page.context().close();
  });
});

describe('layout', () => {
  it.each([
    [700, 1, 0],
    [1440, 0, 1],
  ])('at %s px wide the dock count is %s and the bar count %s', async (width, docks, bars) => {
    const page = await openFrame({ viewport: { width, height: 800 } });
    expect(await page.locator('.nav-dock').count()).toBe(docks);
    expect(await page.locator('.nav-tabs').count()).toBe(bars);
    if (docks) {
      const dock = await page.locator('.nav-dock').boundingBox();
      expect(Math.round(800 - (dock!.y + dock!.height))).toBe(12);
      await page.locator('.nav-dock').getByRole('button', { name: '工作室' }).click();
      await expect.poll(() => page.locator('.nav-dock [aria-current="page"]').innerText()).toBe('工作室');
    }
    await page.context().close();
  });
});

describe('theme', () => {
  const themeColors = (page: Page) =>
    page.$$eval('meta[name="theme-color"]', (metas) => metas.map((m) => [m.getAttribute('content'), m.getAttribute('media')]));

  it('the toggle persists across a reload and the theme-color entries follow', async () => {
    const page = await openFrame();
    expect(await page.getAttribute('html', 'data-theme')).toBe('light');
    await page.getByRole('button', { name: '切换到深色主题' }).click();
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    expect(await themeColors(page)).toEqual([['#000000', null], ['#000000', null]]);
    await page.reload();
    await expect.poll(() => page.getAttribute('html', 'data-theme')).toBe('dark');
    await page.getByRole('button', { name: '直接进入' }).click();
    await page.getByRole('button', { name: '切换到浅色主题' }).click();
    expect(await themeColors(page)).toEqual([['#ffffff', null], ['#ffffff', null]]);
    expect(await page.evaluate(() => localStorage.getItem('nelva-theme-v2'))).toBe('light');
    await page.context().close();
  });

  it('an unknown stored theme is ignored', async () => {
    const page = await openFrame({ init: () => localStorage.setItem('nelva-theme-v2', 'sepia'), enter: false });
    await expect.poll(() => page.getAttribute('html', 'data-theme')).toBe('light');
    await page.context().close();
  });
});

describe('motion', () => {
  it('plays shutter, wipe and press feedback normally', async () => {
    const page = await openFrame({ enter: false });
    // The shutter lives only while the pages trade places: note the most bands ever shown.
    await page.evaluate(() => {
      const w = window as unknown as { shutterBands: number };
      w.shutterBands = 0;
      new MutationObserver(() => {
        w.shutterBands = Math.max(w.shutterBands, document.querySelectorAll('.shutter .shutter-band').length);
      }).observe(document.body, { childList: true, subtree: true });
    });
    await page.getByRole('button', { name: '直接进入' }).click();
    await page.locator('.showcase-workspace:not([inert])').waitFor();
    expect(await page.evaluate(() => (window as unknown as { shutterBands: number }).shutterBands)).toBe(5);
    expect(await page.locator('.nelva-root[data-press]').count()).toBe(1);
    const start = page.getByRole('button', { name: '开始创作' });
    const box = await start.boundingBox();
    await page.mouse.move(box!.x + box!.width / 2, box!.y + box!.height / 2);
    await page.mouse.down();
    // a button under 160 px presses to 0.95
    await expect.poll(() => start.evaluate((el) => getComputedStyle(el).scale)).toBe('0.95');
    await page.mouse.up();
    await expect.poll(() => start.evaluate((el) => getComputedStyle(el).scale)).toMatch(/^(none|1)$/);
    await page.context().close();
  });

  it('reduced motion removes wipe, shutter and press animation', async () => {
    const page = await openFrame({ reducedMotion: 'reduce', enter: false });
    await page.getByRole('button', { name: '直接进入' }).click();
    expect(await page.locator('.shutter').count()).toBe(0);
    await page.locator('.showcase-workspace:not([inert])').waitFor();
    await navTab(page, '创作').click();
    expect(await currentTab(page)).toBe('创作');
    expect(await page.locator('.route-wipe').count()).toBe(0);
    expect(await page.locator('[data-press]').count()).toBe(0);
    await page.context().close();
  });

  it('the brand returns to the landing', async () => {
    const page = await openFrame();
    await page.getByRole('button', { name: 'Lumora，返回三维展示' }).click();
    await page.getByRole('button', { name: '直接进入' }).waitFor();
    expect(await page.locator('.showcase-workspace[inert]').count()).toBe(1);
    await page.context().close();
  });
});

describe('glass', () => {
  it.each([
    ['Chromium', 'refract', undefined],
    ['a browser without SVG backdrop filters', 'frost', 'Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0'],
  ])('%s gets %s glass and working controls', async (_, kind, userAgent) => {
    const page = await openFrame({ userAgent });
    const kinds = await page.$$eval('.nav-tabs .lg-backdrop', (els) => [...new Set(els.map((e) => e.getAttribute('data-glass')))]);
    expect(kinds).toEqual([kind]);
    const filter = await page.locator('.nav-tabs > .lg-backdrop').evaluate((el) => getComputedStyle(el).backdropFilter);
    expect(filter).toContain(kind === 'refract' ? 'url(' : 'blur(18px)');
    await navTab(page, '工作室').click();
    expect(await currentTab(page)).toBe('工作室');
    await page.getByRole('radio', { name: '均衡' }).click();
    expect(await page.getByRole('radio', { name: '均衡' }).getAttribute('aria-checked')).toBe('true');
    await page.keyboard.press('ArrowDown');
    expect(await page.evaluate(() => localStorage.getItem('nelva-perf-choice'))).toBe('low');
    await page.keyboard.press('ArrowUp');
    expect(await page.evaluate(() => localStorage.getItem('nelva-perf-choice'))).toBe('mid');
    await page.context().close();
  });
});

describe('desktop-client offer', () => {
  it('a browser is offered the client with a menu of sources', async () => {
    const page = await openFrame();
    const link = page.getByRole('link', { name: 'Windows 客户端' });
    expect(await link.getAttribute('title')).toBe('下载 Windows 客户端（Windows 10/11，64 位，国内镜像）');
    await link.hover();
    const items = page.getByRole('menuitem');
    expect(await items.allInnerTexts()).toEqual([
      expect.stringContaining('国内镜像下载'),
      expect.stringContaining('备用：从 GitHub 下载'),
      '版本说明与 SHA-256 校验值',
    ]);
    expect(await items.nth(0).getAttribute('href')).toBe(await link.getAttribute('href'));
    expect(await items.nth(1).getAttribute('href')).toMatch(/Lumora-Setup\.exe$/);
    expect(await items.nth(2).getAttribute('target')).toBe('_blank');
    expect(await page.getByRole('button', { name: '最小化' }).count()).toBe(0);
    await page.context().close();
  });

  it('the desktop client is not offered itself', async () => {
    const page = await openFrame({
      init: () => {
        (window as unknown as { __LUMORA_DESKTOP__: object }).__LUMORA_DESKTOP__ = { version: '1.9.13' };
      },
    });
    expect(await page.getByRole('link', { name: 'Windows 客户端' }).count()).toBe(0);
    await page.context().close();
  });
});
