// Painting one capture with short strokes that follow its edges: seeds spread
// uniformly and by edge strength, traced along the flow, then more strokes
// wherever the picture is still bare.
import { bilinear, paintFields, type PaintFields } from './fields';
import { Lcg } from './lcg';
import { SCULPTURE, type CapturedImage } from './params';

/** A stroke in image pixels: x, y per point, and one colour of 3 bytes per point. */
export interface Stroke2D {
  pts: Float32Array;
  rgb: Uint8Array;
}

const MAX_FILL_PASSES = 6;
const EDGE_FLOOR = 0.15;

const MAX_STEPS = Math.floor(SCULPTURE.maxLen / SCULPTURE.step / 2);
/** The traced path (backward points reversed, seed, forward points), then the ones inside. */
const path = new Float64Array(2 * (2 * MAX_STEPS + 1));
const inside = new Float64Array(path.length);

/** Walks n steps from the seed along the flow times `sign`, writing point s at slot `at + s × dir`. */
function walk(fields: PaintFields, x0: number, y0: number, n: number, sign: number, at: number, dir: number): void {
  const { width, height, flowCos, flowSin } = fields;
  const { step } = SCULPTURE;
  let x = x0, y = y0, px = 0, py = 0;
  for (let s = 0; s < n; s++) {
    let dx = bilinear(flowCos, width, height, x, y) * sign;
    let dy = bilinear(flowSin, width, height, x, y) * sign;
    if (s > 0 && dx * px + dy * py < 0) {
      dx = -dx;
      dy = -dy;
    }
    x += dx * step;
    y += dy * step;
    path[2 * (at + s * dir)] = x;
    path[2 * (at + s * dir) + 1] = y;
    px = dx;
    py = dy;
  }
}

/** Traces the stroke through (x0, y0); null when fewer than 2 points land in the image. */
export function traceStroke(fields: PaintFields, x0: number, y0: number): Stroke2D | null {
  const { width, height } = fields;
  const { maxLen, minLen, step } = SCULPTURE;
  const e = bilinear(fields.edge, width, height, x0, y0);
  const n = Math.max(2, Math.floor((maxLen - (maxLen - minLen) * Math.sqrt(e)) / step / 2));
  walk(fields, x0, y0, n, -1, n - 1, -1);
  path[2 * n] = x0;
  path[2 * n + 1] = y0;
  walk(fields, x0, y0, n, 1, n + 1, 1);
  let count = 0;
  for (let i = 0; i <= 2 * n; i++) {
    const x = path[2 * i], y = path[2 * i + 1];
    if (x < 0 || x >= width || y < 0 || y >= height) continue;
    inside[2 * count] = x;
    inside[2 * count + 1] = y;
    count++;
  }
  if (count < 2) return null;
  const keep = count > 6 ? 2 : 1;
  count = Math.ceil(count / keep);
  const pts = new Float32Array(count * 2);
  const rgb = new Uint8Array(count * 3);
  for (let j = 0; j < count; j++) {
    const x = inside[j * keep * 2], y = inside[j * keep * 2 + 1];
    pts[j * 2] = x;
    pts[j * 2 + 1] = y;
    rgb[j * 3] = Math.round(bilinear(fields.red, width, height, x, y) * 255);
    rgb[j * 3 + 1] = Math.round(bilinear(fields.green, width, height, x, y) * 255);
    rgb[j * 3 + 2] = Math.round(bilinear(fields.blue, width, height, x, y) * 255);
  }
  return { pts, rgb };
}

/** Marks the pixels a stroke touches: a 2 × 2 block at evenly spaced points of every segment. */
export function markStroke(mask: Uint8Array, width: number, height: number, { pts }: Stroke2D): void {
  for (let i = 0; i + 3 < pts.length; i += 2) {
    const ax = pts[i], ay = pts[i + 1];
    const dx = pts[i + 2] - ax, dy = pts[i + 3] - ay;
    const steps = Math.max(1, Math.ceil(Math.hypot(dx, dy)));
    for (let j = 0; j <= steps; j++) {
      const x = Math.floor(ax + (dx * j) / steps);
      const y = Math.floor(ay + (dy * j) / steps);
      for (let yy = y; yy <= y + 1; yy++) {
        if (yy < 0 || yy >= height) continue;
        for (let xx = x; xx <= x + 1; xx++) if (xx >= 0 && xx < width) mask[yy * width + xx] = 1;
      }
    }
  }
}

/** Seed points: uniform ones, then ones drawn in proportion to 0.15 + edge strength. */
function seeds(fields: PaintFields, random: Lcg): Float64Array {
  const { width, height, edge } = fields;
  const half = SCULPTURE.strokes / 2;
  const out = new Float64Array(SCULPTURE.strokes * 2);
  for (let i = 0; i < half; i++) {
    out[i * 2] = random.next() * width;
    out[i * 2 + 1] = random.next() * height;
  }
  const running = new Float64Array(edge.length);
  let total = 0;
  for (let i = 0; i < edge.length; i++) running[i] = total += EDGE_FLOOR + edge[i];
  for (let i = half; i < SCULPTURE.strokes; i++) {
    const u = random.next() * total;
    let lo = 0, hi = running.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (running[mid] >= u) hi = mid;
      else lo = mid + 1;
    }
    out[i * 2] = (lo % width) + random.next();
    out[i * 2 + 1] = Math.floor(lo / width) + random.next();
  }
  return out;
}

function unmarkedPixels(mask: Uint8Array): Int32Array {
  let count = 0;
  for (let i = 0; i < mask.length; i++) if (!mask[i]) count++;
  const out = new Int32Array(count);
  for (let i = 0, j = 0; i < mask.length; i++) if (!mask[i]) out[j++] = i;
  return out;
}

/** Paints one capture; the generator is seeded by the caller. */
export function paintImage(image: CapturedImage, random: Lcg): Stroke2D[] {
  const fields = paintFields(image);
  const { width, height } = fields;
  const strokes: Stroke2D[] = [];
  const mask = new Uint8Array(width * height);
  const add = (x: number, y: number) => {
    const stroke = traceStroke(fields, x, y);
    if (!stroke) return;
    markStroke(mask, width, height, stroke);
    strokes.push(stroke);
  };
  const start = seeds(fields, random);
  for (let i = 0; i < start.length; i += 2) add(start[i], start[i + 1]);
  for (let pass = 0; pass < MAX_FILL_PASSES; pass++) {
    const bare = unmarkedPixels(mask);
    if (1 - bare.length / mask.length >= SCULPTURE.coverage) break;
    const count = Math.min(bare.length, Math.max(500, Math.floor(bare.length / 30)));
    const fill = new Float64Array(count * 2);
    for (let i = 0; i < count; i++) {
      const pixel = bare[Math.floor(random.next() * bare.length)];
      fill[i * 2] = (pixel % width) + random.next();
      fill[i * 2 + 1] = Math.floor(pixel / width) + random.next();
    }
    for (let i = 0; i < fill.length; i += 2) add(fill[i], fill[i + 1]);
  }
  return strokes;
}
