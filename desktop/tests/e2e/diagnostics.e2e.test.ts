// The diagnostics panel in the real desktop window: the address's "check"
// opens it, a click the moment it first appears is taken, and caching the
// landing scenes works against the embedded site.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostSession, waitFor } from './harness';

let host: HostSession;

beforeAll(async () => {
  host = await HostSession.start();
}, 180_000);

afterAll(async () => {
  await host?.close();
});

// A slow machine makes the caching slow, not wrong: only this bound ends the wait.
const SETTLE = { timeout: 480_000, interval: 250 };

const result = (key: string) =>
  host.run<{ state: string; text: string } | null>(
    `const r = document.querySelector('.demo-check-row[data-key="${key}"] .demo-check-result');
     return r && { state: r.dataset.state, text: r.querySelector('.demo-check-text').textContent };`,
  );

const panelOpen = () => host.run<boolean>('return !!document.querySelector(".demo-check[role=dialog]")');

/** Loads the page at `address` afresh and waits until the new document has loaded. */
async function load(address: string) {
  await host.run(`window.leaving = true; location.href = ${JSON.stringify(address)};`);
  expect(await waitFor(() => host.run<boolean>('return !window.leaving && document.readyState === "complete"'), 600, 100)).toBe(true);
}

describe('diagnostics panel in the desktop host', () => {
  it('opens on ?check and caches the landing scenes from the embedded site', async () => {
    await load('/?nointro&check');
    expect(await waitFor(panelOpen, 600, 100)).toBe(true);

    // opened in a fresh page, its button pressed in the same task that first shows it
    await load('/?nointro');
    await host.run(`
      new MutationObserver((changes, observer) => {
        const button = [...document.querySelectorAll('.demo-check button')].find((b) => b.textContent === '缓存展示页场景');
        if (!button) return;
        observer.disconnect();
        button.click();
      }).observe(document.body, { childList: true, subtree: true });`);
    // asked until the page listens for it
    await expect.poll(() => host.run<boolean>(`dispatchEvent(new Event('nelva-open-check')); return !!document.querySelector('.demo-check')`), SETTLE).toBe(true);
    await expect.poll(async () => (await result('landing'))?.state, SETTLE).toMatch(/^(ok|warn|fail)$/);
    expect(await result('landing')).toMatchObject({ state: 'ok', text: expect.stringMatching(/^9 \/ 9 · \d+\.\d MB · 下载完成$/) });
  }, 600_000);
});
