// In-page helpers for studio page tests: canvas captures and image comparison
// run inside Chromium, so only numbers cross back to the test.
import type { Page } from 'playwright-core';
import type { Photo } from './splat-scene';

/** What the tests read of the page's stage; see `installStageProbe`. */
interface StageProbe {
  /** Splat draws (of them instanced ones) and generating passes. */
  draws: { splats: number; instanced: number; passes: number };
  first: EncodedFrame | null;
  read(): EncodedFrame;
  viewer(): StageViewer | null;
}

interface StageViewer {
  readonly atRest: boolean;
  readonly framesDrawn: number;
  readonly drawnPosition: [number, number, number];
}

interface EncodedFrame {
  width: number;
  height: number;
  data: string;
}

type ProbedWindow = Window & { stageProbe: StageProbe; studio?: { session: { viewer: StageViewer | null } | null } };

/**
 * Runs in the page before its own scripts (`page.addInitScript`): counts the
 * WebGL draws (indexed ones draw splats, instanced or not; unindexed ones
 * generate them) and keeps the very first splat frame, whatever happens after it.
 */
export function installStageProbe(): void {
  const stageCanvas = () => document.querySelector<HTMLCanvasElement>('.studio-canvas-host canvas');
  const probe: StageProbe = {
    draws: { splats: 0, instanced: 0, passes: 0 },
    first: null,
    read() {
      const canvas = stageCanvas()!;
      const c = document.createElement('canvas');
      c.width = canvas.width;
      c.height = canvas.height;
      const ctx = c.getContext('2d')!;
      ctx.drawImage(canvas, 0, 0);
      const px = ctx.getImageData(0, 0, c.width, c.height).data;
      let bin = '';
      for (let i = 0; i < px.length; i += 0x8000) bin += String.fromCharCode(...px.subarray(i, i + 0x8000));
      return { width: c.width, height: c.height, data: btoa(bin) };
    },
    viewer: () => (window as unknown as ProbedWindow).studio?.session?.viewer ?? null,
  };
  (window as unknown as ProbedWindow).stageProbe = probe;
  const gl = WebGL2RenderingContext.prototype;
  const drawInstanced = gl.drawElementsInstanced;
  const drawPlain = gl.drawElements;
  const drawPass = gl.drawArrays;
  const splatsDrawn = (context: WebGL2RenderingContext) => {
    probe.draws.splats++;
    if (!probe.first && context.canvas === stageCanvas()) probe.first = probe.read();
  };
  gl.drawElementsInstanced = function (...args) {
    const result = drawInstanced.apply(this, args);
    probe.draws.instanced++;
    splatsDrawn(this);
    return result;
  };
  gl.drawElements = function (...args) {
    const result = drawPlain.apply(this, args);
    splatsDrawn(this);
    return result;
  };
  gl.drawArrays = function (...args) {
    probe.draws.passes++;
    return drawPass.apply(this, args);
  };
}

export interface Capture {
  width: number;
  height: number;
  rgba: Uint8Array;
}

const decode = ({ width, height, data }: EncodedFrame): Capture => ({ width, height, rgba: new Uint8Array(Buffer.from(data, 'base64')) });

/** The stage canvas as it is now. */
export async function capture(page: Page): Promise<Capture> {
  return decode(await page.evaluate(() => (window as unknown as ProbedWindow).stageProbe.read()));
}

/** The first splat frame the page drew. */
export async function firstFrame(page: Page): Promise<Capture> {
  const first = await page.evaluate(() => (window as unknown as ProbedWindow).stageProbe.first);
  if (!first) throw new Error('the stage has drawn no frame');
  return decode(first);
}

/** WebGL draws so far. */
export function drawCounts(page: Page): Promise<{ splats: number; instanced: number; passes: number }> {
  return page.evaluate(() => ({ ...(window as unknown as ProbedWindow).stageProbe.draws }));
}

/** Frames the stage's viewer has drawn so far. */
export function framesDrawn(page: Page): Promise<number> {
  return page.evaluate(() => (window as unknown as ProbedWindow).stageProbe.viewer()?.framesDrawn ?? 0);
}

/**
 * Waits until the viewer has drawn more than `after` frames and is at rest
 * (final depth order, nothing asks for a redraw) through two more animation
 * frames without drawing, then takes the picture in the same task.
 */
export async function settled(page: Page, after = 0): Promise<Capture> {
  const frame = await page.evaluate(async (after) => {
    const probe = (window as unknown as ProbedWindow).stageProbe;
    const tick = () => new Promise((resolve) => requestAnimationFrame(resolve));
    for (;;) {
      const viewer = probe.viewer();
      if (viewer?.atRest && viewer.framesDrawn > after) {
        const drawn = viewer.framesDrawn;
        await tick();
        await tick();
        if (probe.viewer() === viewer && viewer.atRest && viewer.framesDrawn === drawn) return probe.read();
      } else await tick();
    }
  }, after);
  return decode(frame);
}

/** Waits for a frame drawn with the camera at least `distance` from the home position; takes it in the same task. */
export async function awayFromHome(page: Page, distance: number): Promise<Capture> {
  const frame = await page.evaluate(async (distance) => {
    const probe = (window as unknown as ProbedWindow).stageProbe;
    for (;;) {
      const position = probe.viewer()?.drawnPosition;
      if (position && Math.hypot(...position) >= distance) return probe.read();
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
  }, distance);
  return decode(frame);
}

export function psnr(a: Uint8Array, b: Uint8Array): number {
  let sum = 0;
  let n = 0;
  for (let i = 0; i < a.length; i += 4) {
    for (let k = 0; k < 3; k++) sum += (a[i + k] - b[i + k]) ** 2;
    n += 3;
  }
  const mse = sum / n;
  return mse === 0 ? Infinity : 10 * Math.log10((255 * 255) / mse);
}

const CLEAR = [4, 6, 10];

/** Bounding box of the pixels that differ from the clear colour. */
export function sceneBox({ width, height, rgba }: Capture) {
  let x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      const d = Math.abs(rgba[i] - CLEAR[0]) + Math.abs(rgba[i + 1] - CLEAR[1]) + Math.abs(rgba[i + 2] - CLEAR[2]);
      if (d > 24) {
        x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
      }
    }
  }
  return { x: x0, y: y0, w: x1 - x0 + 1, h: y1 - y0 + 1 };
}

/** PSNR of the frame's scene box against the photo resized (bilinear) to that box. */
export function psnrAgainstPhoto(frame: Capture, photo: Photo): { psnr: number; box: ReturnType<typeof sceneBox> } {
  const box = sceneBox(frame);
  const crop = new Uint8Array(box.w * box.h * 4);
  const resized = new Uint8Array(box.w * box.h * 4);
  for (let y = 0; y < box.h; y++) {
    for (let x = 0; x < box.w; x++) {
      const o = (y * box.w + x) * 4;
      crop.set(frame.rgba.subarray(((box.y + y) * frame.width + box.x + x) * 4, ((box.y + y) * frame.width + box.x + x) * 4 + 4), o);
      const sx = Math.min(photo.width - 1, Math.max(0, ((x + 0.5) / box.w) * photo.width - 0.5));
      const sy = Math.min(photo.height - 1, Math.max(0, ((y + 0.5) / box.h) * photo.height - 0.5));
      const x0 = Math.floor(sx), y0 = Math.floor(sy);
      const x1 = Math.min(photo.width - 1, x0 + 1), y1 = Math.min(photo.height - 1, y0 + 1);
      const fx = sx - x0, fy = sy - y0;
      for (let k = 0; k < 4; k++) {
        const p = (xx: number, yy: number) => photo.rgba[(yy * photo.width + xx) * 4 + k];
        resized[o + k] = (p(x0, y0) * (1 - fx) + p(x1, y0) * fx) * (1 - fy) + (p(x0, y1) * (1 - fx) + p(x1, y1) * fx) * fy;
      }
    }
  }
  return { psnr: psnr(crop, resized), box };
}

/** Waits until the stage has drawn a few more frames, so previews move on. */
export async function waitFrames(page: Page, frames: number): Promise<void> {
  await page.evaluate(
    (n) => new Promise<void>((resolve) => {
      let left = n;
      const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    }),
    frames,
  );
}
