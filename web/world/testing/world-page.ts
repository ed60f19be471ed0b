// Page-test support for the world card: opens the product on a service,
// develops a small photo through the create page and lands in the studio.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { expect } from 'vitest';
import { serviceUrl } from '../../testing/browser';
import { testPhoto } from '../../library/testing/develop';

export interface WorldPage {
  context: BrowserContext;
  page: Page;
}

/** The product from the shared service, talking to `address` for everything else. */
export async function openProduct(browser: Browser, address: string, viewport = { width: 1280, height: 900 }): Promise<WorldPage> {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  await context.addInitScript((service) => {
    if (!localStorage.getItem('nelva-backend-v3')) {
      localStorage.setItem('nelva-backend-v3', service);
      localStorage.setItem('nelva-source-v3', 'local');
    }
  }, address);
  const page = await context.newPage();
  await enter(page);
  return { context, page };
}

/** From the landing page into the workspace. */
export async function enter(page: Page): Promise<void> {
  await page.goto(`${serviceUrl()}/?nointro`);
  await page.getByRole('button', { name: '直接进入' }).click();
}

const activeTab = (page: Page) => page.locator('[aria-current=page]').first().textContent();

async function tab(page: Page, name: string): Promise<void> {
  await page.getByRole('button', { name, exact: true }).first().click();
}

/** Develops a photo through the create page and waits for the studio's world card. */
export async function developInStudio(page: Page): Promise<void> {
  await tab(page, '创作');
  await page.getByRole('heading', { name: '从一张照片开始。' }).waitFor();
  await page.locator('.create-page input[type=file]').setInputFiles({ name: 'photo.jpg', mimeType: 'image/jpeg', buffer: testPhoto() });
  await expect.poll(() => activeTab(page), { timeout: 120_000 }).toBe('工作室');
  await page.locator('#world-card').waitFor();
}

/** After a reload: the work comes back from the library into the studio. */
export async function reopenFromLibrary(page: Page): Promise<void> {
  await enter(page);
  await tab(page, '作品库');
  await page.getByRole('button', { name: /打开场景/ }).first().click();
  await page.locator('#world-card').waitFor();
}

export const cardState = (page: Page) => page.locator('#world-card').getAttribute('data-state');
