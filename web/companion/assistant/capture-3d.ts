// A picture of the studio's 3D view for the assistant, taken only once the
// scene has really drawn: a canvas that is still one flat colour is waited on.
import { encodeForAssistant } from './encode';

const VIEW_CANVAS = '.showcase-workspace .screen[data-scene-ready] canvas';
const POLL_MS = 500;
const SETTLE_MS = 700;
const PROBE_WIDTH = 24;
const PROBE_HEIGHT = 16;
const BLANK_SPREAD = 24;

/** Blank when the brightest and darkest probe pixels (R+G+B) differ by less than 24. */
export function isBlankPixels(rgba: ArrayLike<number>): boolean {
  let low = Infinity;
  let high = -Infinity;
  for (let i = 0; i + 3 < rgba.length; i += 4) {
    const sum = rgba[i] + rgba[i + 1] + rgba[i + 2];
    low = Math.min(low, sum);
    high = Math.max(high, sum);
  }
  return !(high - low >= BLANK_SPREAD);
}

/** Throws when the canvas cannot be read (tainted or lost). */
export function isBlankCanvas(canvas: HTMLCanvasElement): boolean {
  const probe = document.createElement('canvas');
  probe.width = PROBE_WIDTH;
  probe.height = PROBE_HEIGHT;
  const context = probe.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('no 2D context');
  context.drawImage(canvas, 0, 0, PROBE_WIDTH, PROBE_HEIGHT);
  return isBlankPixels(context.getImageData(0, 0, PROBE_WIDTH, PROBE_HEIGHT).data);
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

function viewCanvas(): HTMLCanvasElement | null {
  const canvas = document.querySelector<HTMLCanvasElement>(VIEW_CANVAS);
  return canvas && canvas.width > 0 && canvas.height > 0 ? canvas : null;
}

/** The 3D view as a JPEG data URL, or null when it did not draw within the limit or cannot be read. */
export async function capture3DView(limitMs = 45_000): Promise<string | null> {
  const deadline = Date.now() + limitMs;
  while (Date.now() < deadline) {
    const canvas = viewCanvas();
    if (canvas) {
      await pause(SETTLE_MS);
      await nextFrame();
      await nextFrame();
      try {
        if (canvas.isConnected && !isBlankCanvas(canvas)) return encodeForAssistant(canvas, canvas.width, canvas.height);
      } catch {
        return null;
      }
    }
    await pause(POLL_MS);
  }
  return null;
}
