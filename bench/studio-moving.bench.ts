// The studio on a software renderer with a 12 MP photo's scene, developed by
// the reference service at full density:
//  - frames drawn per second while a camera move plays, with the thinned
//    stand-in that the studio draws while moving, against the whole scene at
//    the full pixel ratio drawn on every frame (as without it) in the same
//    run (goal: ≥ 5 fps); a frame counts once the GPU has finished it;
//  - the still frame at rest against the whole scene's still frame (PSNR).
// Run by hand: npx vitest run --config bench/vitest.bench.config.ts bench/studio-moving.bench.ts
import { afterAll, beforeAll, it } from 'vitest';
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../web/testing/browser';
import { startStageServer, type StageServer } from '../web/studio/testing/stage-server';
import { syntheticPhoto } from '../web/studio/testing/splat-scene';
import { developPhoto, encodePng } from '../web/studio/testing/develop-photo';
import { installStageProbe, psnr, settled } from '../web/studio/testing/stage-page';
import { buildTestPages } from '../web/studio/testing/test-pages';

const PORT = Number(process.env.LUMORA_BENCH_PORT ?? 18190) + 7;
const SERVICE = `http://127.0.0.1:${PORT}`;
const binary = resolve(__dirname, '..', process.env.BUILD ?? 'build', 'backend/reference/lumora-reference');
/** Frames of the thinned stand-in timed, after as many more to make it and find its size. */
const MOVING_FRAMES = 12;
/** Longest wait for either part of the moving count; a loaded machine then reports what it managed. */
const MOVING_LIMIT_MS = 120_000;
/** Frames of the whole scene timed for the comparison (each takes seconds here). */
const FULL_FRAMES = 3;

let work = '';
let service: ChildProcess | undefined;
let server: StageServer;
let browser: Browser;
let splats = 0;

async function healthy(): Promise<void> {
  for (let i = 0; i < 100; i++) {
    if (await fetch(`${SERVICE}/healthz`).then((r) => r.ok, () => false)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('reference service did not start');
}

/** The viewer scene of a 4000 × 3000 photo, as the reference service develops it. */
async function photoScene(): Promise<Uint8Array> {
  service = spawn(binary, ['--port', String(PORT), '--data', join(work, 'data'), '--density', 'full'], { stdio: 'ignore' });
  await healthy();
  const { viewerUrl } = await developPhoto(SERVICE, encodePng(syntheticPhoto(4000, 3000)), 600_000);
  const bytes = new Uint8Array(await (await fetch(viewerUrl)).arrayBuffer());
  service.kill('SIGTERM');
  return bytes;
}

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), 'lumora-moving-bench-'));
  const scene = await photoScene();
  splats = scene.length / 32;
  await buildTestPages(join(work, 'site'));
  server = await startStageServer(join(work, 'site'), new Map([['photo.splat', scene]]));
  browser = await launchChromium();
});

afterAll(async () => {
  service?.kill('SIGTERM');
  await browser?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

type BenchWindow = Window & {
  studio: {
    session: {
      viewer: {
        framesDrawn: number;
        drawnSplats: number;
        renderer: { domElement: HTMLCanvasElement };
        drawSubset(...args: unknown[]): void;
        drawAll(): void;
        render(): void;
        waitForGpu(): void;
      };
    };
  };
};

/**
 * Frames drawn per second over `frames` frames of the move playing (or what
 * `limitMs` allows on a busy machine), after `settle` frames in which the
 * stand-in is made and finds its size; and the splats and pixels drawn at the end.
 */
function drawnRate(page: Page, settle: number, frames: number, limitMs: number): Promise<{ fps: number; splats: number; size: string }> {
  return page.evaluate(
    async ([settle, frames, limitMs]) => {
      const viewer = (window as unknown as BenchWindow).studio.session.viewer;
      const tick = () => new Promise((r) => requestAnimationFrame(r));
      const until = async (count: number, deadline: number) => {
        while (viewer.framesDrawn < count && performance.now() < deadline) await tick();
      };
      await until(viewer.framesDrawn + settle, performance.now() + limitMs);
      const from = viewer.framesDrawn;
      const start = performance.now();
      await until(from + frames, start + limitMs);
      const fps = ((viewer.framesDrawn - from) * 1000) / (performance.now() - start);
      const { width, height } = viewer.renderer.domElement;
      return { fps, splats: viewer.drawnSplats, size: `${width}×${height}` };
    },
    [settle, frames, limitMs],
  );
}

/** Frames per second of the whole scene on every frame: `frames` frames timed with the stand-in switched off. */
function wholeSceneRate(page: Page, frames: number): Promise<number> {
  return page.evaluate(async (frames) => {
    const viewer = (window as unknown as BenchWindow).studio.session.viewer;
    viewer.drawSubset = () => undefined;
    viewer.drawAll();
    const tick = () => new Promise((r) => requestAnimationFrame(r));
    let from = viewer.framesDrawn;
    while (viewer.framesDrawn === from) await tick(); // the first whole frame may follow a thinned one
    from = viewer.framesDrawn;
    const start = performance.now();
    while (viewer.framesDrawn < from + frames) await tick();
    const fps = (frames * 1000) / (performance.now() - start);
    delete (viewer as Partial<typeof viewer>).drawSubset;
    return fps;
  }, frames);
}

const clickMove = (page: Page, selector: string) =>
  page.evaluate((s) => document.querySelector<HTMLButtonElement>(s)!.click(), selector);

it('frames per second while moving with a 12 MP photo, and the still frame', async () => {
  const page = await browser.newPage({ viewport: { width: 768, height: 1100 }, reducedMotion: 'reduce' });
  await page.addInitScript(installStageProbe);
  await page.goto(`${server.url}/studio/testing/harness.html?url=/scene/photo.splat&steady`);
  await page.waitForSelector('.studio-viewer[data-scene-ready]', { timeout: 900_000 });
  const before = await settled(page);
  // The GPU works behind the page: count a frame once it is finished, or the
  // first frames of each part would look free.
  await page.evaluate(() => {
    const viewer = (window as unknown as BenchWindow).studio.session.viewer;
    const render = viewer.render.bind(viewer);
    viewer.render = () => {
      render();
      viewer.waitForGpu();
    };
  });

  await clickMove(page, '.move-tag[data-move=orbit]');
  const whole = await wholeSceneRate(page, FULL_FRAMES);
  const moving = await drawnRate(page, MOVING_FRAMES, MOVING_FRAMES, MOVING_LIMIT_MS);

  await clickMove(page, '.move-free');
  const drawn = await page.evaluate(() => (window as unknown as BenchWindow).studio.session.viewer.framesDrawn);
  const after = await settled(page, drawn);
  const still = psnr(before.rgba, after.rgba);
  const size = `${after.width}×${after.height}`;
  await page.close();
  console.log(
    `[moving bench] ${(splats / 1e6).toFixed(2)} M splats (12 MP photo), canvas ${size}, software WebGL, load average ${loadavg()[0].toFixed(1)}\n` +
      `[moving bench]   while moving: ${moving.fps.toFixed(2)} fps drawing ${moving.splats} splats on ${moving.size} pixels; ` +
      `whole scene on every frame at ${size} ${whole.toFixed(3)} fps; ratio ${(moving.fps / whole).toFixed(1)}× (goal ≥ 5 fps)\n` +
      `[moving bench]   still frame at rest vs the whole scene before moving: PSNR ${Number.isFinite(still) ? `${still.toFixed(1)} dB` : '∞ (identical)'}`,
  );
});
