// Export throughput at 1280 and 1920 wide (render tiers "low" and "mid"),
// as a ratio to the slower of two baselines measured in the same run on the
// same page: rendering the same frames without encoding, and encoding the
// same number of frames without rendering. Goal: ratio ≥ 0.8.
// Run by hand: npx vitest run --config bench/vitest.bench.config.ts bench/export-throughput.bench.ts
import { it } from 'vitest';
import { splatFromPhoto, syntheticPhoto } from '../web/studio/testing/splat-scene';
import { EXPORT_PAGES, useTestPages } from '../web/studio/testing/test-pages';

const SPLATS = Number(process.env.EXPORT_BENCH_SIDE ?? 60);
const SCENE = splatFromPhoto(syntheticPhoto(SPLATS, Math.round((SPLATS * 2) / 3)));
const SHOT = '横移';
const SHOT_ID = 'sweep';

const pages = useTestPages(new Map([['bench.splat', SCENE]]), EXPORT_PAGES);

interface Bench {
  exportBench: {
    studio: unknown;
    renderOnlyFps(studio: unknown, shots: string[], E: number): Promise<number>;
    encodeOnlyFps(studio: unknown, frames: number, E: number): Promise<number>;
  };
}

async function measure(tier: 'low' | 'mid', width: number) {
  const page = await pages.browser.newPage({ viewport: { width: 800, height: 1000 }, reducedMotion: 'reduce' });
  await page.addInitScript((t) => localStorage.setItem('nelva-perf-choice', t), tier);
  await page.goto(`${pages.server.url}/studio/testing/harness.html?url=/scene/bench.splat&export&bench`);
  await page.waitForSelector('.studio-viewer[data-scene-ready]', { timeout: 600_000 });
  await page.locator('.move-tag', { hasText: SHOT }).click();
  await page.locator('.move-free').click();

  const downloading = page.waitForEvent('download', { timeout: 900_000 });
  const started = Date.now();
  await page.locator('.export-button').click();
  await downloading;
  const exportSeconds = (Date.now() - started) / 1000;
  const status = await page.locator('.export-status').textContent().catch(() => '');
  await page.locator('.export-overlay').waitFor({ state: 'detached' });

  const frames = Math.round((2.6 + 6 + 1) * 30);
  const render = await page.evaluate(
    ([shot, E]) => (window as unknown as Bench).exportBench.renderOnlyFps((window as unknown as Bench).exportBench.studio, [shot], E),
    [SHOT_ID, width] as const,
  );
  const encode = await page.evaluate(
    ([n, E]) => (window as unknown as Bench).exportBench.encodeOnlyFps((window as unknown as Bench).exportBench.studio, n, E),
    [frames, width] as const,
  );
  await page.close();
  const exportFps = frames / exportSeconds;
  const baseline = Math.min(render, encode);
  // Where rendering and encoding share the same processor cores (software
  // WebGL and a software encoder, as here) they cannot overlap: one after
  // the other is then the most an export can reach.
  const oneAfterOther = 1 / (1 / render + 1 / encode);
  console.log(
    `[export bench] ${width} wide, ${frames} frames, ${SCENE.length / 32} splats: export ${exportFps.toFixed(1)} fps ` +
      `(render only ${render.toFixed(1)}, encode only ${encode.toFixed(1)}), ratio ${(exportFps / baseline).toFixed(3)} (goal ≥ 0.8); ` +
      `render and encode one after the other ${oneAfterOther.toFixed(1)} fps → ratio ${(exportFps / oneAfterOther).toFixed(3)}` +
      (status ? ` [${status}]` : ''),
  );
}

it('export throughput at 1280 wide', () => measure('low', 1280));
it('export throughput at 1920 wide', () => measure('mid', 1920));
