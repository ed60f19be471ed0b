// Studio viewer against Spark alone, in the same run:
//  - time from scene bytes in memory to the first frame drawn for a scene of
//    about 1.2 M splats, as a ratio to a bare page loading the same file;
//  - median frame time while a camera move plays (smaller scene, since
//    software WebGL pays per drawn splat).
// Run by hand: npx vitest run --config bench/vitest.bench.config.ts bench/studio-viewer.bench.ts
import { beforeAll, it } from 'vitest';
import { splatFromPhoto, syntheticPhoto } from '../web/studio/testing/splat-scene';
import { useTestPages } from '../web/studio/testing/test-pages';

const BIG = splatFromPhoto(syntheticPhoto(1344, 896)); // 1.20 M splats
const MID = splatFromPhoto(syntheticPhoto(390, 260)); // 0.10 M splats
const ROUNDS = Number(process.env.STUDIO_BENCH_ROUNDS ?? 2);

const pages = useTestPages(new Map([['big.splat', BIG], ['mid.splat', MID]]));

beforeAll(async () => {
  // As in use, the browser has drawn the studio before: its GPU process has
  // compiled its shaders and loaded the fonts. Each page is closed only once
  // its first frame is finished, so none leaves GL work for the next one.
  await firstFrame('bare', '/scene/mid.splat');
  await firstFrame('studio', '/scene/mid.splat');
});

const newPage = () => pages.browser.newPage({ viewport: { width: 768, height: 1100 }, reducedMotion: 'reduce' });

// Both pages mark `studio:first-frame` right after submitting their first
// draw. This init script finishes that draw first (a pixel read waits for the
// GPU), so the mark falls when the frame is really there, and notes the
// canvas size and whether splats cover the canvas centre.
function finishFirstFrame() {
  const mark = performance.mark.bind(performance);
  performance.mark = (name: string, options?: PerformanceMarkOptions) => {
    if (name === 'studio:first-frame') {
      mark('studio:submitted');
      const canvas = document.querySelector('canvas')!;
      const gl = canvas.getContext('webgl2')!;
      const px = new Uint8Array(4);
      gl.readPixels(canvas.width >> 1, canvas.height >> 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      document.documentElement.dataset.firstFrame = `${canvas.width}x${canvas.height} ${px.join(',')}`;
    }
    return mark(name, options);
  };
}

interface FirstFrame {
  /** Milliseconds from `studio:bytes` to each later `studio:` mark. */
  at: Record<string, number>;
  canvas: string;
  /** Centre pixel differs from both pages' clear colours. */
  visible: boolean;
}

async function firstFrame(kind: 'bare' | 'studio', scene: string): Promise<FirstFrame> {
  const page = await newPage();
  await page.addInitScript(finishFirstFrame);
  const url =
    kind === 'bare'
      ? `${pages.server.url}/studio/testing/bare.html?url=${scene}`
      : `${pages.server.url}/studio/testing/harness.html?url=${scene}&format=splat`;
  await page.goto(url);
  await page.waitForFunction(() => performance.getEntriesByName('studio:first-frame').length > 0, null, { timeout: 900_000, polling: 500 });
  const result = await page.evaluate(() => {
    const marks = performance.getEntriesByType('mark').filter((m) => m.name.startsWith('studio:'));
    const bytes = marks.find((m) => m.name === 'studio:bytes')!.startTime;
    const at = Object.fromEntries(marks.map((m) => [m.name.slice('studio:'.length), m.startTime - bytes]));
    const [canvas, pixel] = (document.documentElement.dataset.firstFrame ?? '').split(' ');
    const [r, g, b] = pixel.split(',').map(Number);
    return { at, canvas, visible: r + g + b > 48 };
  });
  await page.close();
  return result;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(0)} ms`;
/** Median with the range over the rounds. */
const spread = (xs: number[]) => `${ms(median(xs))} (${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)})`;

const times = (runs: FirstFrame[], mark: string) => runs.map((r) => r.at[mark]);
const medianAt = (runs: FirstFrame[], mark: string) => median(times(runs, mark));

/** Median time from one mark to the next, in the order the page set them. */
function phaseLine(runs: FirstFrame[]): string {
  let before = 0;
  return Object.keys(runs[0].at)
    .filter((mark) => mark !== 'bytes')
    .map((mark) => {
      const end = medianAt(runs, mark);
      const part = `${mark} +${ms(end - before)}`;
      before = end;
      return part;
    })
    .join(', ');
}

it('first frame after the bytes, studio versus Spark alone', async () => {
  const bare: FirstFrame[] = [];
  const studio: FirstFrame[] = [];
  // Alternating which page goes first evens out what one page leaves the next
  // (freed GPU memory, a warmer worker pool).
  for (let i = 0; i < ROUNDS; i++) {
    const order = i % 2 ? (['studio', 'bare'] as const) : (['bare', 'studio'] as const);
    for (const kind of order) (kind === 'bare' ? bare : studio).push(await firstFrame(kind, '/scene/big.splat'));
  }
  const b = medianAt(bare, 'first-frame');
  const s = medianAt(studio, 'first-frame');
  const bs = medianAt(bare, 'submitted');
  const ss = medianAt(studio, 'submitted');
  const canvases = [...new Set([...bare, ...studio].map((r) => r.canvas))].join(' / ');
  const hidden = [...bare, ...studio].filter((r) => !r.visible).length;
  console.log(
    `[studio bench] ${(BIG.length / 32 / 1e6).toFixed(2)} M splats, bytes → first frame drawn: ` +
      `Spark alone ${spread(times(bare, 'first-frame'))}, studio ${spread(times(studio, 'first-frame'))}, ` +
      `ratio ${(s / b).toFixed(3)} (goal ≤ 1.1; ${ROUNDS} rounds, medians)\n` +
      `[studio bench]   draw submitted (before the GPU finished): Spark alone ${spread(times(bare, 'submitted'))}, ` +
      `studio ${spread(times(studio, 'submitted'))}, ratio ${(ss / bs).toFixed(3)}\n` +
      `[studio bench]   Spark alone: ${phaseLine(bare)}\n` +
      `[studio bench]   studio:      ${phaseLine(studio)}\n` +
      `[studio bench]   canvas ${canvases}; ${hidden ? `${hidden} first frames without splats at the centre` : 'splats at the centre in every first frame'}`,
  );
});

it('frame time while a move plays', async () => {
  const page = await newPage();
  await page.goto(`${pages.server.url}/studio/testing/harness.html?url=/scene/mid.splat&format=splat`);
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
  await page.close();
  console.log(
    `[studio bench] ${(MID.length / 32 / 1e6).toFixed(2)} M splats, orbit preview: median frame ${median(gaps).toFixed(1)} ms ` +
      `over ${gaps.length} frames (software WebGL here; GPU machines are far faster)`,
  );
});
