// Studio viewer against Spark alone, in the same Chromium run:
//  - time from scene bytes available to the first rendered frame for a scene
//    of about 1.2 M splats, as a ratio to a bare page loading the same file;
//  - median frame time while a camera move plays (smaller scene, since
//    software WebGL pays per drawn splat).
// Run by hand: npx vitest run --config bench/vitest.bench.config.ts bench/studio-viewer.bench.ts
import { afterAll, beforeAll, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../web/testing/browser';
import { buildHarness, startStageServer, type StageServer } from '../web/studio/testing/stage-server';
import { splatFromPhoto, syntheticPhoto } from '../web/studio/testing/splat-scene';

const BIG = splatFromPhoto(syntheticPhoto(1344, 896)); // 1.20 M splats
const MID = splatFromPhoto(syntheticPhoto(390, 260)); // 0.10 M splats
const ROUNDS = Number(process.env.STUDIO_BENCH_ROUNDS ?? 2);

let outDir = '';
let server: StageServer;
let browser: Browser;

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'lumora-studio-bench-'));
  await buildHarness(outDir);
  server = await startStageServer(outDir, new Map([['big.splat', BIG], ['mid.splat', MID]]));
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

const markGap = (page: Page) =>
  page.evaluate(() => {
    const at = (name: string) => performance.getEntriesByName(name)[0]?.startTime;
    return at('studio:first-frame') - at('studio:bytes');
  });

async function firstFrameMs(kind: 'bare' | 'studio', scene: string): Promise<number> {
  const page = await browser.newPage({ viewport: { width: 768, height: 1100 }, reducedMotion: 'reduce' });
  const url =
    kind === 'bare'
      ? `${server.url}/studio/testing/bare.html?url=${scene}`
      : `${server.url}/studio/testing/harness.html?url=${scene}&format=splat`;
  await page.goto(url);
  await page.waitForFunction(() => performance.getEntriesByName('studio:first-frame').length > 0, null, { timeout: 900_000, polling: 500 });
  const ms = await markGap(page);
  await page.close();
  return ms;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

it('first frame after the bytes, studio versus Spark alone', async () => {
  const bare: number[] = [];
  const studio: number[] = [];
  for (let i = 0; i < ROUNDS; i++) {
    bare.push(await firstFrameMs('bare', '/scene/big.splat'));
    studio.push(await firstFrameMs('studio', '/scene/big.splat'));
  }
  const b = median(bare);
  const s = median(studio);
  console.log(
    `[studio bench] ${(BIG.length / 32 / 1e6).toFixed(2)} M splats, bytes → first frame: ` +
      `Spark alone ${b.toFixed(0)} ms, studio ${s.toFixed(0)} ms, ratio ${(s / b).toFixed(3)} (goal ≤ 1.1; ${ROUNDS} rounds, medians)`,
  );
});

it('frame time while a move plays', async () => {
  const page = await browser.newPage({ viewport: { width: 768, height: 1100 }, reducedMotion: 'reduce' });
  await page.goto(`${server.url}/studio/testing/harness.html?url=/scene/mid.splat&format=splat`);
  await page.waitForSelector('.studio-viewer[data-scene-ready]', { timeout: 600_000 });
  await page.getByRole('button', { name: '环绕' }).click();
  const gaps = await page.evaluate(
    () =>
      new Promise<number[]>((resolve) => {
        const stamps: number[] = [];
        const step = (t: number) => {
          stamps.push(t);
          if (stamps.length < 12) requestAnimationFrame(step);
          else resolve(stamps.slice(2).map((v, i, a) => (i ? v - a[i - 1] : 0)).slice(1));
        };
        requestAnimationFrame(step);
      }),
  );
  console.log(
    `[studio bench] ${(MID.length / 32 / 1e6).toFixed(2)} M splats, orbit preview: median frame ${median(gaps).toFixed(1)} ms ` +
      `over ${gaps.length} frames (software WebGL here; GPU machines are far faster)`,
  );
  await page.close();
});
