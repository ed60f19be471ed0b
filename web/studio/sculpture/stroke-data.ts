// The stroke data format: a table of stroke starts, one view byte per stroke,
// padding to 4 bytes, int16 positions and sRGB colours (little-endian).
// Data from a file is checked whole before anything reads it.
import { SCULPTURE, type SculptureMeta, type SculptureView } from './params';
import type { LiftedStroke } from './lift';
import { VIEWPOINTS } from './views';

const MIN_STROKE_POINTS = 2;
const MAX_STROKE_POINTS = 8;
const LIMIT = 32767;

/** Byte layout for S strokes and P points. */
export function layout(strokes: number, points: number) {
  const views = 4 * (strokes + 1);
  const padding = (4 - (strokes % 4)) % 4;
  const positions = views + strokes + padding;
  const colours = positions + 6 * points;
  return { views, positions, colours, total: colours + 3 * points };
}

const round5 = (v: number) => Math.round(v * 1e5) / 1e5;

export function storedViews(): SculptureView[] {
  return VIEWPOINTS.map((v) => ({ position: v.position.map(round5) as [number, number, number], fov: SCULPTURE.fov }));
}

/** Packs lifted strokes (already in view order) and describes them. */
export function packStrokes(strokes: LiftedStroke[], width: number, height: number): { meta: SculptureMeta; bin: ArrayBuffer } {
  const points = strokes.reduce((n, s) => n + s.rgb.length / 3, 0);
  const at = layout(strokes.length, points);
  const bin = new ArrayBuffer(at.total);
  const start = new Uint32Array(bin, 0, strokes.length + 1);
  const views = new Uint8Array(bin, at.views, strokes.length);
  const view = new DataView(bin);
  const colours = new Uint8Array(bin, at.colours, 3 * points);
  let p = 0;
  strokes.forEach((stroke, i) => {
    start[i] = p;
    views[i] = stroke.view;
    colours.set(stroke.rgb, 3 * p);
    for (let c = 0; c < stroke.xyz.length; c++) {
      const q = Math.max(-LIMIT, Math.min(LIMIT, Math.round(stroke.xyz[c] / SCULPTURE.posScale)));
      view.setInt16(at.positions + 2 * (3 * p + c), q, true);
    }
    p += stroke.xyz.length / 3;
  });
  start[strokes.length] = p;
  const meta: SculptureMeta = {
    lineWidth: SCULPTURE.lineWidth,
    width,
    height,
    strokes: strokes.length,
    points,
    posScale: SCULPTURE.posScale,
    bin: '',
    views: storedViews(),
  };
  return { meta, bin };
}

const isCount = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 0;
const isPositive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

/** Why metadata and stroke data cannot be drawn, or null when they can. */
export function strokeDataProblem(meta: SculptureMeta, bin: ArrayBuffer): string | null {
  if (!meta || typeof meta !== 'object') return 'metadata missing';
  const { strokes: s, points: p } = meta;
  if (!isCount(s) || !isCount(p)) return 'stroke or point count invalid';
  if (![meta.posScale, meta.lineWidth, meta.width, meta.height].every(isPositive)) return 'scale or size invalid';
  const views = meta.views;
  if (!Array.isArray(views) || views.length !== 3) return 'three views expected';
  for (const v of views) {
    if (!v || !isPositive(v.fov) || v.fov >= 180 || !Array.isArray(v.position) || v.position.length !== 3) return 'view invalid';
    if (!v.position.every((c) => typeof c === 'number' && Number.isFinite(c)) || v.position.every((c) => c === 0)) return 'view invalid';
  }
  const at = layout(s, p);
  if (!(bin instanceof ArrayBuffer) || bin.byteLength !== at.total) return 'length does not match the counts';
  const start = new Uint32Array(bin, 0, s + 1);
  if (start[0] !== 0 || start[s] !== p) return 'stroke table does not run from 0 to the point count';
  for (let i = 0; i < s; i++) {
    const n = start[i + 1] - start[i];
    if (start[i + 1] < start[i] || n < MIN_STROKE_POINTS || n > MAX_STROKE_POINTS) return `stroke ${i} has ${start[i + 1] - start[i]} points`;
  }
  const owners = new Uint8Array(bin, at.views, s);
  for (let i = 0; i < s; i++) if (owners[i] > 2) return `stroke ${i} belongs to view ${owners[i]}`;
  return null;
}

/** Line segments of a sculpture: 6 position and 6 colour floats each. */
export interface Segments {
  positions: Float32Array;
  colours: Float32Array;
  count: number;
}

const SRGB_TO_LINEAR = Float32Array.from({ length: 256 }, (_, i) => {
  const c = i / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
});

const SLICE_SEGMENTS = 4096;

/**
 * Decodes checked stroke data into segments, one per pair of consecutive
 * points of a stroke. After every 4096 segments `pause` may ask to yield (it
 * resolves when the decoding should go on) or to stop (it resolves false).
 */
export async function decodeSegments(
  meta: SculptureMeta,
  bin: ArrayBuffer,
  pause: () => boolean | Promise<boolean> = () => true,
): Promise<Segments | null> {
  const { strokes: s, points: p, posScale } = meta;
  const at = layout(s, p);
  const start = new Uint32Array(bin, 0, s + 1);
  // The table before the positions is padded to 4 bytes, so they can be read
  // as one typed array; every platform a browser runs on is little-endian.
  const xyz = new Int16Array(bin, at.positions, 3 * p);
  const rgb = new Uint8Array(bin, at.colours, 3 * p);
  const count = p - s;
  const positions = new Float32Array(count * 6);
  const colours = new Float32Array(count * 6);
  let segment = 0;
  for (let i = 0; i < s; i++) {
    for (let j = start[i]; j + 1 < start[i + 1]; j++) {
      for (let end = 0; end < 2; end++) {
        const point = j + end;
        for (let c = 0; c < 3; c++) {
          positions[segment * 6 + end * 3 + c] = xyz[3 * point + c] * posScale;
          colours[segment * 6 + end * 3 + c] = SRGB_TO_LINEAR[rgb[3 * point + c]];
        }
      }
      segment++;
      if (segment % SLICE_SEGMENTS === 0 && !(await pause())) return null;
    }
  }
  return { positions, colours, count };
}
