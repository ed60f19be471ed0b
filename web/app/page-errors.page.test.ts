// A page or a work that cannot be shown stays contained, in real Chromium
// against the reference service: the navigation and the other pages go on.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, serviceUrl } from '../testing/browser';

const SLOW = { timeout: 30_000 };
const BROKEN_WORK = { job_id: 'broken', ply_file: 'scene_broken.ply', backend_url: 'ftp://files.example', title: '地址损坏的作品' };
const ADDRESS_PROBLEM = '这件作品记录的服务地址无法使用';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

async function openApp(prepare: (page: Page) => Promise<void> = async () => undefined): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  await prepare(page);
  await page.goto(`${serviceUrl()}/?nointro`);
  await page.getByRole('button', { name: '直接进入' }).click();
  await page.locator('.showcase-workspace:not([inert])').waitFor();
  return page;
}

const navTab = (page: Page, label: string) => page.locator('.nav-tabs').getByRole('button', { name: label });

/** The navigation still switches pages: the create page answers. */
async function navigationWorks(page: Page): Promise<void> {
  await navTab(page, '创作').click();
  await page.getByRole('heading', { name: '从一张照片开始。' }).waitFor(SLOW);
}

describe('contained failures', () => {
  it('shows a stored work with an unusable address as broken in its card and refuses to open it', async () => {
    const page = await openApp(async (p) => {
      await p.addInitScript((work) => {
        localStorage.setItem('nelva-gallery-v1', JSON.stringify([work]));
        localStorage.setItem('nelva-gallery-view', 'grid');
      }, BROKEN_WORK);
    });
    await navTab(page, '作品库').click();
    const card = page.locator('.work-card', { hasText: BROKEN_WORK.title });
    await card.getByText(ADDRESS_PROBLEM).waitFor(SLOW);
    await card.getByRole('button', { name: '打开', exact: true }).click();
    await page.locator('.library-error').getByText(ADDRESS_PROBLEM).waitFor(SLOW);
    await navigationWorks(page);
    await page.context().close();
  });

  it('shows a page that fails to render in its own place and keeps the rest of the app working', async () => {
    const page = await openApp(async (p) => {
      await p.route(/\/assets\/StudioPage-[^/]*\.js$/, (route) => route.abort());
    });
    await navTab(page, '工作室').click();
    const failure = page.locator('.page-error');
    await failure.getByText('这一页暂时无法显示。').waitFor(SLOW);
    expect(await failure.getByRole('button', { name: '重新显示这一页' }).isVisible()).toBe(true);
    await navigationWorks(page);
    await navTab(page, '作品库').click();
    await page.getByText('你显影过的场景。').waitFor(SLOW);

    // Once the code can be fetched again, the page's retry shows it.
    await page.unrouteAll();
    await navTab(page, '工作室').click();
    await failure.getByRole('button', { name: '重新显示这一页' }).click();
    await page.locator('.studio-page').waitFor(SLOW);
    await page.context().close();
  });

  it('shows a loading state while the code of a page is on the way', async () => {
    let release = () => undefined as void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const page = await openApp(async (p) => {
      await p.route(/\/assets\/RetouchPage-[^/]*\.js$/, async (route) => {
        await held;
        await route.continue();
      });
    });
    await navTab(page, '修图').click();
    await page.getByRole('status').filter({ hasText: '正在载入这一页' }).waitFor(SLOW);
    release();
    await page.locator('.retouch-page').waitFor(SLOW);
    expect(await page.locator('.page-loading').count()).toBe(0);
    await page.context().close();
  });
});
