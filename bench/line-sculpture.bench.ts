// The line-sculpture generator on three 1024 × 640 captures at its fixed
// parameters, against one σ = 3 blur of the same capture's luminance timed in
// the same run; and decoding the result into line segments against a plain
// copy of the same bytes. Run by hand:
//   npx vitest run --config bench/vitest.bench.config.ts bench/line-sculpture.bench.ts
import { loadavg } from 'node:os';
import { it } from 'vitest';
import { gaussianBlur } from '../web/studio/sculpture/fields';
import { generateSculpture } from '../web/studio/sculpture/generate';
import { CAPTURE_HEIGHT, CAPTURE_WIDTH, type CapturedImage } from '../web/studio/sculpture/params';
import { decodeSegments } from '../web/studio/sculpture/stroke-data';
import { syntheticPhoto } from '../web/studio/testing/splat-scene';

const ROUNDS = 5;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function timed(run: () => unknown): number {
  const start = performance.now();
  run();
  return performance.now() - start;
}

/** Three views of one picture, each shifted a little sideways, as the three cameras see it. */
function captures(): CapturedImage[] {
  const wide = syntheticPhoto(CAPTURE_WIDTH + 64, CAPTURE_HEIGHT);
  return [0, 32, 64].map((shift) => {
    const rgba = new Uint8Array(CAPTURE_WIDTH * CAPTURE_HEIGHT * 4);
    for (let y = 0; y < CAPTURE_HEIGHT; y++) {
      const from = (y * (CAPTURE_WIDTH + 64) + shift) * 4;
      rgba.set(wide.rgba.subarray(from, from + CAPTURE_WIDTH * 4), y * CAPTURE_WIDTH * 4);
    }
    return { width: CAPTURE_WIDTH, height: CAPTURE_HEIGHT, rgba };
  });
}

it('line sculpture: generation and decoding', async () => {
  const images = captures();
  const luma = Float32Array.from({ length: CAPTURE_WIDTH * CAPTURE_HEIGHT }, (_, i) => images[0].rgba[i * 4] / 255);
  const blurMs = median(Array.from({ length: ROUNDS }, () => timed(() => gaussianBlur(luma, CAPTURE_WIDTH, CAPTURE_HEIGHT, 3))));
  const marks: Record<string, number> = {};
  const cpuStart = process.cpuUsage();
  const start = performance.now();
  const { meta, bin } = generateSculpture(images, (stage) => (marks[stage] ??= performance.now() - start));
  const generateMs = performance.now() - start;
  const cpu = process.cpuUsage(cpuStart);

  const copyMs = median(Array.from({ length: ROUNDS }, () => timed(() => bin.slice(0))));
  const decodeMs: number[] = [];
  for (let i = 0; i < ROUNDS; i++) {
    const t = performance.now();
    await decodeSegments(meta, bin);
    decodeMs.push(performance.now() - t);
  }

  console.log(
    [
      `line sculpture, ${CAPTURE_WIDTH} × ${CAPTURE_HEIGHT} captures (load ${loadavg()[0].toFixed(1)}):`,
      `  generation ${(generateMs / 1000).toFixed(2)} s, ${((cpu.user + cpu.system) / 1e6).toFixed(2)} s of CPU (lifting from ${((marks.lift ?? generateMs) / 1000).toFixed(2)} s), ` +
        `${meta.strokes} strokes, ${meta.points} points, ${bin.byteLength} bytes`,
      `  one σ=3 blur ${blurMs.toFixed(1)} ms → generation = ${(generateMs / blurMs).toFixed(0)} blurs`,
      `  decode ${median(decodeMs).toFixed(1)} ms vs copy ${copyMs.toFixed(2)} ms → ${(median(decodeMs) / copyMs).toFixed(0)} × the copy`,
    ].join('\n'),
  );
});
