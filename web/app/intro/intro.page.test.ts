// The brand intro in real Chromium. The intro's clock is its CSS animations,
// so the tests hold it (rate 0) or speed it up (rate 10) through the
// DevTools animation domain, and wait on `data-intro` and the intro's phase.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContextOptions, CDPSession, Page } from 'playwright-core';
import { launchChromium, serviceUrl } from '../../testing/browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

interface IntroLog {
  states: (string | null)[];
  phases: string[];
  /** The lockup's box when `data-intro` went away after landing. */
  landed: { left: number; top: number; right: number; bottom: number } | null;
  /** The colours of the lockup's mark and name at that moment. */
  landedColours: string[];
  debug: string;
  keysSeen: string[];
}

/** Records every `data-intro` state, phase and debug line from the first script on. */
function recordIntro() {
  const log: IntroLog = { states: [], phases: [], landed: null, landedColours: [], debug: '', keysSeen: [] };
  (window as unknown as { introLog: IntroLog }).introLog = log;
  // Init scripts run before the document element exists: watch the whole document.
  new MutationObserver(() => {
    const state = document.documentElement.getAttribute('data-intro');
    if (log.states.length > 0 && state === log.states[log.states.length - 1]) return;
    if (log.states.length === 0 && state === null) return;
    log.states.push(state);
    const lockup = document.querySelector('.intro-lockup');
    if (state === null && lockup) {
      const r = lockup.getBoundingClientRect();
      log.landed = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      log.landedColours = ['.intro-mark', '.intro-name'].map((s) => getComputedStyle(document.querySelector(s)!).color);
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-intro'] });
  new MutationObserver((records) => {
    for (const record of records) {
      const target = record.target as HTMLElement;
      const phase = record.type === 'attributes' ? target.getAttribute('data-phase') : null;
      if (phase && phase !== log.phases[log.phases.length - 1]) log.phases.push(phase);
      if (target.classList?.contains('intro-debug') && target.textContent) log.debug = target.textContent;
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-phase'], childList: true });
  document.addEventListener('keydown', (e) => log.keysSeen.push(e.key));
}

interface Visit {
  page: Page;
  cdp: CDPSession;
  rate(playbackRate: number): Promise<void>;
  log(): Promise<IntroLog>;
  elapsed(): Promise<number>;
}

async function openIntro(query: string, options: BrowserContextOptions & { init?: () => void } = {}): Promise<Visit> {
  const { init, ...contextOptions } = options;
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...contextOptions });
  const page = await context.newPage();
  await page.addInitScript(recordIntro);
  if (init) await page.addInitScript(init);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Animation.enable');
  await page.goto(`${serviceUrl()}/${query}`);
  return {
    page,
    cdp,
    rate: async (playbackRate) => void (await cdp.send('Animation.setPlaybackRate', { playbackRate })),
    log: () => page.evaluate(() => (window as unknown as { introLog: IntroLog }).introLog),
    elapsed: () =>
      page.evaluate(() => Number(document.querySelector('.intro-backdrop')?.getAnimations()[0]?.currentTime ?? -1)),
  };
}

/** Reloads with the intro's clock held from its first frame. */
async function reload(visit: Visit): Promise<void> {
  await visit.rate(0);
  await visit.page.reload();
}

const running = (visit: Visit) => visit.page.locator('.brand-intro[data-running]').waitFor();
const gone = (visit: Visit) =>
  expect.poll(() => visit.page.evaluate(() => !document.querySelector('.brand-intro') && !document.documentElement.hasAttribute('data-intro'))).toBe(true);

/** The landing's visible brand, from its mark to the end of its name, and the colours of both. */
function landingBrand(page: Page) {
  return page.evaluate(() => {
    const brand = document.querySelector('.landing-x .landing-lockup')!;
    const mark = brand.querySelector('.landing-mark')!;
    const name = brand.querySelector('.landing-wordmark')!;
    const [m, n] = [mark.getBoundingClientRect(), name.getBoundingClientRect()];
    return { box: { left: m.left, top: m.top, right: n.right, bottom: m.bottom }, colours: [mark, name].map((e) => getComputedStyle(e).color) };
  });
}

describe('brand intro', () => {
  it('plays with glass tiles drawn in a worker and lands the lockup on the landing brand, in its colour and size', async () => {
    const visit = await openIntro('?introdebug');
    await running(visit);
    await visit.rate(0);
    await expect.poll(() => visit.page.locator('.brand-intro').getAttribute('data-glass-path'), { timeout: 120_000 }).toBe('worker');
    await expect.poll(() => visit.page.locator('.brand-intro[data-glass]').count()).toBe(1);
    expect((await visit.log()).debug).toMatch(/^开屏调试 · 减少动态效果:关 · 阶段:play · \d+ms · 1280×800$/);
    await visit.rate(10);
    await gone(visit);
    const log = await visit.log();
    expect(log.states).toEqual(['play', 'land', null]);
    expect(log.phases).toEqual(['play', 'leaving', 'done']);
    const target = await landingBrand(visit.page);
    for (const side of ['left', 'top', 'right', 'bottom'] as const) expect(Math.abs(log.landed![side] - target.box[side]), side).toBeLessThanOrEqual(2);
    expect(log.landedColours).toEqual(target.colours);
    await visit.page.context().close();
  });

  it('skips by key, click and wheel: a fade before ready, a landing after it; shortcuts pass through', async () => {
    // The worker context fails before its first frame: the page thread draws the glass instead.
    const visit = await openIntro('?introdebug', {
      init: () => {
        const Real = window.Worker;
        window.Worker = class extends Real {
          constructor(_url: string | URL, options?: WorkerOptions) {
            super('data:text/javascript,throw new Error("no worker context")', options);
          }
        };
      },
    });
    await running(visit);
    await visit.rate(0);
    await expect.poll(() => visit.page.locator('.brand-intro').getAttribute('data-glass-path'), { timeout: 120_000 }).toBe('main');
    await visit.page.keyboard.press('Control+KeyK');
    expect((await visit.log()).keysSeen).toContain('k');
    expect((await visit.log()).debug).not.toContain('跳过');

    const skips: [string, boolean, (page: Page) => Promise<void>][] = [
      ['按键', false, (page) => page.keyboard.press('Escape')],
      ['点击', false, (page) => page.mouse.click(300, 300)],
      ['滚轮', false, (page) => page.mouse.wheel(0, 120)],
      ['按键', true, (page) => page.keyboard.press('Escape')],
      ['点击', true, (page) => page.mouse.click(300, 300)],
      ['滚轮', true, (page) => page.mouse.wheel(0, 120)],
    ];
    for (const [reason, afterReady, act] of skips) {
      await reload(visit);
      await running(visit);
      // the clock is held from the first frame; after ready is a seek past 7830 ms
      if (afterReady) await visit.page.evaluate(() => document.getAnimations().forEach((a) => (a.currentTime = 8000)));
      expect((await visit.elapsed()) >= 7830).toBe(afterReady);
      await visit.page.mouse.move(640, 400);
      await act(visit.page);
      await expect.poll(() => visit.page.evaluate(() => document.documentElement.getAttribute('data-intro'))).not.toBe('play');
      await visit.rate(10);
      await gone(visit);
      const log = await visit.log();
      expect([reason, afterReady, log.states]).toEqual([reason, afterReady, afterReady ? ['play', 'land', null] : ['play', null]]);
      expect(log.debug).toContain(`跳过:${reason}`);
      expect(log.keysSeen).not.toContain('Escape');
    }
    await visit.page.context().close();
  }, 900_000); // seven visits of the app: a busy machine makes them slow, not wrong

  it('under reduced motion fades in and leaves quickly without glass', async () => {
    const visit = await openIntro('?introdebug', { reducedMotion: 'reduce' });
    await running(visit);
    await visit.rate(10);
    await gone(visit);
    const log = await visit.log();
    expect(log.states).toEqual(['play', null]);
    expect(log.debug).toMatch(/减少动态效果:开/);
    expect(log.debug).not.toMatch(/跳过/);
    await visit.page.context().close();
  });

  it('stays away with nointro, and its markup fades by itself when no script runs it', async () => {
    const visit = await openIntro('?nointro');
    await visit.page.locator('.nelva-root').waitFor();
    expect((await visit.log()).states).toEqual([]);
    expect(await visit.page.locator('.brand-intro').count()).toBe(0);
    await visit.page.evaluate(() => {
      const orphan = Object.assign(document.createElement('div'), { className: 'brand-intro orphan-intro' });
      orphan.append(Object.assign(document.createElement('div'), { className: 'intro-backdrop' }));
      document.body.append(orphan);
    });
    await visit.rate(10);
    await expect.poll(() => visit.page.evaluate(() => getComputedStyle(document.querySelector('.orphan-intro')!).visibility)).toBe('hidden');
    await visit.page.context().close();
  });
});
