// The executable a user runs carries the whole site: in its real window the
// page reads the first scene's full poster and full splat file, the overview's
// wall and flipbook pictures and a demo video file, and a prepared line sculpture
// with its still, all from the embedded content.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostSession, colourCount, fullHostBinary, waitFor } from './harness';

let host: HostSession;

beforeAll(async () => {
  host = await HostSession.start(undefined, { binary: fullHostBinary });
});

afterAll(async () => {
  await host?.close();
});

/** Loads a picture in the page; its natural size, or null when it fails. */
const pictureSize = (path: string) =>
  host.runAsync<{ width: number; height: number } | null>(
    `const img = new Image();
     img.onload = () => done({ width: img.naturalWidth, height: img.naturalHeight });
     img.onerror = () => done(null);
     img.src = args[0];`,
    path,
  );

/** Fetches a file in the page: its status, media type and length in bytes. */
const fileFacts = (path: string) =>
  host.runAsync<{ status: number; type: string; bytes: number }>(
    `fetch(args[0]).then(async (r) => done({ status: r.status, type: r.headers.get('content-type') ?? '',
       bytes: (await r.arrayBuffer()).byteLength }), (e) => done({ status: 0, type: String(e), bytes: 0 }));`,
    path,
  );

describe('the full-content desktop executable', () => {
  it('shows the first scene over its full poster', async () => {
    const first = await waitFor(
      () =>
        host.run<{ id: string; width: number } | null>(`
          const img = document.querySelector('.landing-x img[data-poster]');
          return img && img.complete && img.naturalWidth > 0 ? { id: img.dataset.poster, width: img.naturalWidth } : null;`),
      1800,
      100,
    );
    expect(first?.width).toBeGreaterThanOrEqual(1440);
    const manifest = await host.runAsync<{ density: string; scenes: Record<string, { variants: { name: string; bytes: number }[] }> }>(
      `fetch('./scene/scene-manifest.json').then((r) => r.json()).then(done);`,
    );
    expect(manifest.density).toBe('full');
    for (const variant of manifest.scenes[first!.id].variants) {
      const file = await fileFacts(`./scene/${variant.name}`);
      expect(file, variant.name).toMatchObject({ status: 200, bytes: variant.bytes });
    }
    expect((await pictureSize(`./scene/${first!.id}-full-v1.webp`))?.width).toBeGreaterThanOrEqual(1440);
    expect((await pictureSize(`./scene/${first!.id}-1440-v1.webp`))?.width).toBe(1440);

    // The first screen as a user sees it, kept with the test results.
    const results = resolve(process.env.BUILD ?? 'build', 'test-results');
    mkdirSync(results, { recursive: true });
    const shot = resolve(results, 'full-content-first-screen.png');
    expect(await waitFor(() => colourCount(host.screenshot(shot)) > 1000, 60, 500)).toBe(true);
  });

  it('reads the overview pictures, a demo video and a prepared sculpture', async () => {
    for (const picture of ['./scene/wall/louvre.webp', './scene/wall/motion-1.webp', './scene/landing.jpg', './sculpture/louvre-still.webp'])
      expect(await pictureSize(picture), picture).not.toBeNull();

    const sculpture = await host.runAsync<{ bin: string }>(`fetch('./sculpture/louvre.json').then((r) => r.json()).then(done);`);
    const strokes = await fileFacts(`./sculpture/${sculpture.bin}`);
    expect(strokes.status).toBe(200);
    expect(strokes.bytes).toBeGreaterThan(1_000_000);

    // The bytes and media type a video element is given (whether this web
    // view's media stack decodes H.264 is not the site's to say).
    const video = await fileFacts('./demo/demo-arc.mp4');
    expect(video).toMatchObject({ status: 200, type: 'video/mp4' });
    expect(video.bytes).toBeGreaterThan(50_000);
  });

  it('answers a file the site lacks with 404, not the page', async () => {
    const missing = await fileFacts('./scene/no-such-scene.ksplat');
    expect(missing.status).toBe(404);
  });
});
