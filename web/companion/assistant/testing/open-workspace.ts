// Opens the app's workspace in a fresh browser context that talks to the given
// service, with the assistant's page probe added once the workspace is live.
import type { Browser, Page } from 'playwright-core';
import { bundleProbe } from './bundle-probe';

export async function openWorkspaceWithProbe(browser: Browser, pageOrigin: string, serviceAddress: string): Promise<Page> {
  const probe = bundleProbe();
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await context.addInitScript((address) => {
    localStorage.setItem('nelva-backend-v3', address);
    localStorage.setItem('nelva-source-v3', 'local');
  }, serviceAddress);
  const page = await context.newPage();
  await page.goto(`${pageOrigin}/?nointro`);
  await page.getByRole('button', { name: '直接进入' }).click();
  // the workspace stays inert until the hand-over from the landing completes
  await page.locator('.showcase-workspace:not([inert])').waitFor();
  await page.addScriptTag({ content: await probe });
  return page;
}
