// ziv's frame (behaviour update and Canvas 2D drawing) against an empty
// canvas loop on a canvas of the same size, in the same Chromium page and run.
// Run by hand:
//   npx vitest run --config bench/vitest.bench.config.ts bench/companion-figure.bench.ts
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { it } from 'vitest';
import { build, type Rolldown } from 'vite';
import { launchChromium } from '../web/testing/browser';

const FRAMES = 600;
const ROUNDS = 5;

async function probeScript(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    root: resolve(__dirname, '..'),
    build: { write: false, minify: false, lib: { entry: resolve(__dirname, 'companion-figure-probe.ts'), formats: ['iife'], name: 'zivProbe', fileName: 'probe' } },
  });
  const chunk = (Array.isArray(result) ? result : [result]).flatMap((output) => (output as Rolldown.RolldownOutput).output).find((file) => file.type === 'chunk');
  if (!chunk || chunk.type !== 'chunk') throw new Error('no probe script');
  return chunk.code;
}

it('figure frame versus an empty canvas loop', async () => {
  const figure = JSON.parse(readFileSync(resolve(__dirname, '../web/public/companion/whale/ziv.figure.json'), 'utf8'));
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ deviceScaleFactor: 2 });
    await page.setContent('<!doctype html><body></body>');
    await page.addScriptTag({ content: await probeScript() });
    const rounds: Array<{ figure: number; empty: number }> = [];
    for (let i = 0; i < ROUNDS; i += 1) {
      rounds.push(await page.evaluate(([f, n]) => (window as unknown as { zivProbe: { measure: (f: unknown, n: number) => { figure: number; empty: number } } }).zivProbe.measure(f, n), [figure, FRAMES] as const));
    }
    const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const figureMs = median(rounds.map((r) => r.figure));
    const emptyMs = median(rounds.map((r) => r.empty));
    console.log(
      `[ziv bench] 190×254 at 2×, median of ${ROUNDS}×${FRAMES} frames: figure ${figureMs.toFixed(3)} ms/frame, empty canvas loop ${emptyMs.toFixed(3)} ms/frame ` +
        `(×${(figureMs / emptyMs).toFixed(1)}; ${((figureMs / (1000 / 60)) * 100).toFixed(1)}% of a 60 fps frame)`,
    );
  } finally {
    await browser.close();
  }
});
