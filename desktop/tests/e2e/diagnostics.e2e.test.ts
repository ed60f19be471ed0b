// The diagnostics panel in the real desktop window: the address's "check"
// opens it, and caching the landing scenes works against the embedded site.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostSession, waitFor } from './harness';

let host: HostSession;

beforeAll(async () => {
  host = await HostSession.start();
}, 180_000);

afterAll(async () => {
  await host?.close();
});

const result = (key: string) =>
  host.run<{ state: string; text: string } | null>(
    `const r = document.querySelector('.demo-check-row[data-key="${key}"] .demo-check-result');
     return r && { state: r.dataset.state, text: r.querySelector('.demo-check-text').textContent };`,
  );

describe('diagnostics panel in the desktop host', () => {
  it('opens on ?check and caches the landing scenes from the embedded site', async () => {
    await host.run('location.href = "/?nointro&check"');
    expect(await waitFor(() => host.run<boolean>('return !!document.querySelector(".demo-check[role=dialog]")'), 600, 100)).toBe(true);
    const clicked = await waitFor(() =>
      host.run<boolean>(`
        const button = [...document.querySelectorAll('.demo-check button')].find((b) => b.textContent === '缓存展示页场景');
        button?.click();
        return !!button;`),
    );
    expect(clicked).toBe(true);
    const landing = await waitFor(async () => {
      const r = await result('landing');
      return r && r.state !== 'running' && r.state !== 'idle' ? r : null;
    }, 1200, 100);
    expect(landing).toMatchObject({ state: 'ok', text: expect.stringMatching(/^9 \/ 9 · \d+\.\d MB · 下载完成$/) });
  }, 300_000);
});
