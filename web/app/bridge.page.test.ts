// The desktop bridge as the page uses it, against a recording stand-in for
// the host's command bridge (the real host is exercised by the desktop tests).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, serviceUrl } from '../testing/browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

type Call = [string, unknown];

/** Opens the workspace as the desktop client; the host records every command. */
async function openDesktopFrame(maximized = false): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript((startMaximized) => {
    const calls: Call[] = [];
    let fullscreen = false;
    // A switch of full screen can be held by the test until it lets it go.
    let gate = Promise.resolve();
    Object.assign(window, {
      __holdFullscreen() {
        let open = () => undefined as void;
        gate = new Promise<void>((resolve) => (open = resolve));
        Object.assign(window, { __releaseFullscreen: open });
      },
    });
    (window as unknown as { __calls: Call[] }).__calls = calls;
    (window as unknown as { __LUMORA_DESKTOP__: object }).__LUMORA_DESKTOP__ = { version: '1.9.13' };
    (window as unknown as { __LUMORA_IPC__: object }).__LUMORA_IPC__ = {
      async invoke(name: string, payload: unknown) {
        calls.push([name, payload]);
        if (name === 'plugin:window|is_maximized') return startMaximized;
        if (name === 'plugin:window|is_fullscreen') return fullscreen;
        if (name === 'set_fullscreen') {
          await gate;
          fullscreen = (payload as { on: boolean }).on;
          window.dispatchEvent(new Event('resize'));
          return fullscreen;
        }
        return null;
      },
    };
  }, maximized);
  await page.goto(`${serviceUrl()}/?nointro`);
  // The frameless window keeps its own buttons over the landing too.
  await page.locator('.landing-header').getByRole('button', { name: '最小化' }).waitFor();
  await page.getByRole('button', { name: '直接进入' }).click();
  await page.locator('.showcase-workspace:not([inert])').waitFor();
  return page;
}

const commands = (page: Page) =>
  page.evaluate(() => (window as unknown as { __calls: Call[] }).__calls.map(([n]) => n).filter((n) => n.startsWith('plugin:window|') && !n.startsWith('plugin:window|is_')));

describe('desktop bridge in the page', () => {
  it('window controls reach the window operations', async () => {
    const page = await openDesktopFrame(true);
    await expect.poll(() => page.getByRole('button', { name: '还原' }).count()).toBe(1);
    for (const name of ['最小化', '还原', '关闭']) await page.getByRole('button', { name }).click();
    expect(await commands(page)).toEqual(['plugin:window|minimize', 'plugin:window|toggle_maximize', 'plugin:window|close']);
    const windowPayloads = await page.evaluate(() =>
      (window as unknown as { __calls: Call[] }).__calls.filter(([n]) => n.startsWith('plugin:window|')).map(([, p]) => p),
    );
    expect(windowPayloads.every((p) => (p as { label?: string }).label === 'main')).toBe(true);
    expect(await page.getByRole('link', { name: 'Windows 客户端' }).count()).toBe(0);
    await page.context().close();
  });

  it('a press on the bar drags, a double press maximizes, controls do neither', async () => {
    const page = await openDesktopFrame();
    const nav = await page.locator('.nav').boundingBox();
    const tabs = await page.locator('.nav-tabs').boundingBox();
    const free = { x: (tabs!.x + tabs!.width + nav!.width - 600) / 2, y: nav!.y + 4 };
    await page.mouse.click(free.x, free.y);
    await page.mouse.dblclick(free.x, free.y);
    await page.locator('.nav-tabs').getByRole('button', { name: '创作' }).click();
    await page.getByRole('button', { name: '切换到深色主题' }).click();
    expect(await commands(page)).toEqual([
      'plugin:window|start_dragging',
      'plugin:window|start_dragging',
      'plugin:window|toggle_maximize',
    ]);
    await page.context().close();
  });

  it('F11 twice quickly enters full screen once; Escape leaves it', async () => {
    const page = await openDesktopFrame();
    const button = page.getByRole('button', { name: '全屏' });
    expect(await button.getAttribute('title')).toBe('全屏无边框（F11）');
    const fullscreenCalls = () =>
      page.evaluate(() => (window as unknown as { __calls: Call[] }).__calls.filter(([n]) => n === 'set_fullscreen').map(([, p]) => p));
    const stateQueries = () =>
      page.evaluate(() => (window as unknown as { __calls: Call[] }).__calls.filter(([n]) => n === 'plugin:window|is_fullscreen').length);
    await page.evaluate(() => (window as unknown as { __holdFullscreen(): void }).__holdFullscreen());
    const queried = await stateQueries();
    await page.keyboard.press('F11');
    // The first switch is under way, held by the host, when the second press comes and looks at the state.
    await expect.poll(fullscreenCalls).toEqual([{ on: true }]);
    await page.keyboard.press('F11');
    await expect.poll(stateQueries).toBeGreaterThanOrEqual(queried + 2);
    await page.evaluate(() => (window as unknown as { __releaseFullscreen(): void }).__releaseFullscreen());
    await expect.poll(() => page.getByRole('button', { name: '退出全屏' }).getAttribute('aria-pressed')).toBe('true');
    // Every switch keeps its veil until it is done.
    await expect.poll(() => page.locator('.fullscreen-veil').count()).toBe(0);
    expect(await fullscreenCalls()).toEqual([{ on: true }]);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByRole('button', { name: '全屏' }).getAttribute('aria-pressed')).toBe('false');
    expect(await fullscreenCalls()).toEqual([{ on: true }, { on: false }]);
    await page.context().close();
  });

  it('switches even when the page is not drawn and its veil never finishes fading', async () => {
    const page = await openDesktopFrame();
    await page.evaluate(() => {
      // What a window the system does not draw does to the veil: its fades never end, no frame callback runs.
      const animate = HTMLElement.prototype.animate;
      HTMLElement.prototype.animate = function (this: HTMLElement, ...args: Parameters<typeof animate>) {
        if (!this.classList.contains('fullscreen-veil')) return animate.apply(this, args);
        return { finished: new Promise(() => undefined), cancel() {} } as unknown as Animation;
      };
      window.requestAnimationFrame = () => 0;
    });
    await page.keyboard.press('F11');
    await expect.poll(() => page.getByRole('button', { name: '退出全屏' }).getAttribute('aria-pressed')).toBe('true');
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByRole('button', { name: '全屏' }).getAttribute('aria-pressed')).toBe('false');
    await expect.poll(() => page.locator('.fullscreen-veil').count()).toBe(0);
    await page.context().close();
  });
});
