// The brand intro in the real desktop window: it plays to its end by itself
// (glass tiles on whichever path the web view allows) and leaves a usable page.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clickButtonScript, HostSession, waitFor } from './harness';

let host: HostSession;

beforeAll(async () => {
  host = await HostSession.start(undefined, { keepIntro: true });
});

afterAll(async () => {
  await host?.close();
});

describe('brand intro in the desktop host', () => {
  it('plays, ends by itself and leaves the landing usable', async () => {
    expect(await waitFor(() => host.run<boolean>('return !!document.querySelector(".brand-intro[data-running]")'), 600, 100)).toBe(true);
    expect(await host.introGone(false, 1200)).toBe(true);
    const entered = await waitFor(() =>
      host.run<boolean>(`
        ${clickButtonScript('直接进入')};
        return !!document.querySelector('.showcase-workspace:not([inert])');`),
    );
    expect(entered).toBe(true);
  });
});
