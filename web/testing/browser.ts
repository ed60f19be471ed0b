// Launches Debian's Chromium through playwright-core (never a downloaded browser).
import { chromium, type Browser, type LaunchOptions } from 'playwright-core';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--enable-unsafe-swiftshader',
  '--use-angle=swiftshader',
];

/**
 * How long an action or navigation may wait for the page. A busy machine makes
 * the page slow, not wrong: only the test's own time limit ends the wait.
 */
const PAGE_WAIT_MS = 240_000;

export async function launchChromium(options: LaunchOptions = {}): Promise<Browser> {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    ...options,
    args: [...CHROMIUM_ARGS, ...(options.args ?? [])],
  });
  // newPage goes through newContext too.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...args) => {
    const context = await newContext(...args);
    context.setDefaultTimeout(PAGE_WAIT_MS);
    return context;
  };
  return browser;
}

/** Base URL of the reference service started by the page-test setup. */
export function serviceUrl(): string {
  return process.env.LUMORA_SERVICE_URL ?? 'http://127.0.0.1:18000';
}
