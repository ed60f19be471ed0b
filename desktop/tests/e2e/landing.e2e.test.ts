// The landing in the real desktop window: the site embedded in the host holds
// the demonstration scenes, so the first scene's poster shows, then its live
// view draws, with the quotation written from the embedded stroke data.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostSession, waitFor } from './harness';

let host: HostSession;

beforeAll(async () => {
  host = await HostSession.start();
});

afterAll(async () => {
  await host?.close();
});

const SLOW = [1800, 100] as const;

describe('landing in the desktop host', () => {
  it('shows the first poster, then a live frame of the scene from the embedded site', async () => {
    const poster = await waitFor(
      () =>
        host.run<boolean>(`
          const img = document.querySelector('.landing-x img[data-poster]');
          return !!img && img.complete && img.naturalWidth > 0;`),
      ...SLOW,
    );
    expect(poster).toBe(true);
    const live = await waitFor(
      () => host.run<boolean>(`return !!document.querySelector('.landing-x[data-status="ready"] .hero-view[data-frame]')`),
      ...SLOW,
    );
    expect(live).toBe(true);
    const strokes = await waitFor(() => host.run<number>(`return document.querySelectorAll('.tagline-ink path').length`), ...SLOW);
    expect(strokes).toBeGreaterThan(20);
  });
});
