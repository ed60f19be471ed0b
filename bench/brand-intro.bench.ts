// Brand intro and workspace backdrop in Chromium: frame gaps, dropped frames
// and main-thread long tasks during the intro's fly-in with the glass tiles in
// a worker and on the page thread, and with the backdrop running, each against
// an empty animation-frame loop measured in the same run. Run by hand:
//   npx vitest run --config bench/vitest.bench.config.ts bench/brand-intro.bench.ts
import { resolve } from 'node:path';
import { it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchChromium } from '../web/testing/browser';
import { startReferenceService } from '../web/testing/reference-service';

const PORT = Number(process.env.LUMORA_BENCH_PORT ?? 18590);
const WINDOW_MS = 3000;

interface Frames {
  meanMs: number;
  dropped: number;
  longTasks: number;
  longTaskMs: number;
}

/** Animation-frame gaps and long tasks over a window; a gap over 1.5 × 16.7 ms is a dropped frame. */
function sampleFrames(page: Page): Promise<Frames> {
  return page.evaluate(
    (ms) =>
      new Promise<Frames>((done) => {
        const gaps: number[] = [];
        const tasks: number[] = [];
        const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => tasks.push(e.duration)));
        try {
          observer.observe({ type: 'longtask' });
        } catch {
          // no long-task timing: counts stay 0
        }
        let last = 0;
        const end = performance.now() + ms;
        const frame = (t: number) => {
          if (last) gaps.push(t - last);
          last = t;
          if (t < end) requestAnimationFrame(frame);
          else {
            observer.disconnect();
            done({
              meanMs: gaps.reduce((a, b) => a + b, 0) / Math.max(1, gaps.length),
              dropped: gaps.filter((g) => g > 25).length,
              longTasks: tasks.length,
              longTaskMs: tasks.reduce((a, b) => a + b, 0),
            });
          }
        };
        requestAnimationFrame(frame);
      }),
    WINDOW_MS,
  );
}

const summary = (f: Frames, base: Frames) =>
  `mean frame ${f.meanMs.toFixed(1)} ms (×${(f.meanMs / base.meanMs).toFixed(2)}), ${f.dropped} dropped, ${f.longTasks} long tasks (${Math.round(f.longTaskMs)} ms)`;

it('brand intro and backdrop frame pacing', async () => {
  const service = await startReferenceService(PORT, ['--web', resolve(__dirname, '..', process.env.LUMORA_DIST ?? 'dist')]);
  const browser = await launchChromium();
  try {
    const open = async (query: string, init?: () => void) => {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const page = await context.newPage();
      if (init) await page.addInitScript(init);
      await page.goto(`${service.url}/${query}`);
      return page;
    };
    const empty = await open('?nointro');
    const baseline = await sampleFrames(empty);
    await empty.context().close();

    const intro = async (init?: () => void) => {
      const page = await open('', init);
      await page.locator('.brand-intro[data-running]').waitFor();
      const frames = await sampleFrames(page);
      const path = await page.locator('.brand-intro').getAttribute('data-glass-path');
      await page.context().close();
      return { frames, path };
    };
    const worker = await intro();
    const main = await intro(() => {
      delete (HTMLCanvasElement.prototype as { transferControlToOffscreen?: unknown }).transferControlToOffscreen;
    });

    const backdropPage = await open('?nointro', () => localStorage.setItem('nelva-perf-choice', 'high'));
    await backdropPage.getByRole('button', { name: /直接进入/ }).click();
    await backdropPage.locator('canvas.ray-backdrop[data-level]').waitFor();
    const backdrop = await sampleFrames(backdropPage);
    const level = await backdropPage.locator('canvas.ray-backdrop').getAttribute('data-level');
    await backdropPage.context().close();

    console.log(`[intro bench] empty frame loop: mean frame ${baseline.meanMs.toFixed(1)} ms, ${baseline.dropped} dropped, ${baseline.longTasks} long tasks`);
    console.log(`[intro bench] fly-in, glass in a worker (${worker.path ?? 'not drawn yet'}): ${summary(worker.frames, baseline)}`);
    console.log(`[intro bench] fly-in, glass on the page thread (${main.path ?? 'not drawn yet'}): ${summary(main.frames, baseline)}`);
    console.log(`[intro bench] backdrop (high tier, level ${level}): ${summary(backdrop, baseline)}`);
  } finally {
    await browser.close();
    await service.stop();
  }
});
