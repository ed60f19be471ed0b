// Refraction maps for glass: a displacement image for a rounded rectangle.
// Red drives x and green drives y; 128 means no displacement, and `scale`
// maps ±127 to ±scale/2 CSS pixels.
import { encodePng, pngDataUrl } from './png';

export type RefractionKind = 'bar' | 'lens';

export interface RefractionOptions {
  kind: RefractionKind;
  radius?: number;
  bezel?: number;
  bend?: number;
  magnification?: number;
  /** Device pixel ratio; the map uses at most 2. */
  pixelRatio?: number;
}

export interface DisplacementPixels {
  width: number;
  height: number;
  scale: number;
  rgba: Uint8ClampedArray;
}

export interface RefractionMap {
  url: string;
  scale: number;
}

interface Geometry {
  w: number;
  h: number;
  r: number;
  bezel: number;
  bend: number;
  shrink: number;
  density: number;
}

function geometry(width: number, height: number, o: RefractionOptions): Geometry {
  const w = Math.round(width);
  const h = Math.round(height);
  const lens = o.kind === 'lens';
  const magnification = o.magnification ?? (lens ? 1.18 : 1);
  return {
    w,
    h,
    r: Math.min(o.radius ?? h / 2, w / 2, h / 2),
    bezel: o.bezel ?? 0.42 * h,
    bend: o.bend ?? (lens ? 0.32 : 0.22) * h,
    shrink: 1 - 1 / magnification,
    density: Math.min(2, o.pixelRatio ?? 1),
  };
}

/** Signed distance to the rounded rectangle and the outward normal there. */
function roundedRectField(x: number, y: number, g: Geometry): [number, number, number] {
  const px = x - g.w / 2;
  const py = y - g.h / 2;
  const qx = Math.abs(px) - (g.w / 2 - g.r);
  const qy = Math.abs(py) - (g.h / 2 - g.r);
  const sx = Math.sign(px) || 1;
  const sy = Math.sign(py) || 1;
  if (qx > 0 && qy > 0) {
    const len = Math.hypot(qx, qy);
    return [len - g.r, (sx * qx) / len, (sy * qy) / len];
  }
  const distance = Math.min(Math.max(qx, qy), 0) + Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) - g.r;
  return qx > qy ? [distance, sx, 0] : [distance, 0, sy];
}

/** The raw map, or null when the shape is under 4 px in either direction. */
export function displacementPixels(width: number, height: number, options: RefractionOptions): DisplacementPixels | null {
  if (width < 4 || height < 4) return null;
  const g = geometry(width, height, options);
  const scale = Math.ceil(2 * (g.bend + (Math.max(g.w, g.h) / 2) * g.shrink + 1));
  const cols = Math.round(g.w * g.density);
  const rows = Math.round(g.h * g.density);
  const rgba = new Uint8ClampedArray(cols * rows * 4);
  for (let j = 0; j < rows; j++) {
    for (let i = 0; i < cols; i++) {
      const x = (i + 0.5) / g.density;
      const y = (j + 0.5) / g.density;
      const [distance, nx, ny] = roundedRectField(x, y, g);
      const inner = -distance;
      let dx = 0;
      let dy = 0;
      if (inner > 0 && inner < g.bezel) {
        const e = 1 - inner / g.bezel;
        const t = e * e * (3 - 2 * e) * e ** 0.6;
        dx = nx * g.bend * t;
        dy = ny * g.bend * t;
      }
      if (g.shrink > 0 && inner > 0) {
        dx -= (x - g.w / 2) * g.shrink;
        dy -= (y - g.h / 2) * g.shrink;
      }
      const k = (j * cols + i) * 4;
      rgba[k] = Math.round((0.5 + dx / scale) * 255);
      rgba[k + 1] = Math.round((0.5 + dy / scale) * 255);
      rgba[k + 2] = 128;
      rgba[k + 3] = 255;
    }
  }
  return { width: cols, height: rows, scale, rgba };
}

export const REFRACTION_CACHE_LIMIT = 48;
const cache = new Map<string, RefractionMap | null>();

function cacheKey(width: number, height: number, o: RefractionOptions): string {
  const tenth = (v: number | undefined) => (v === undefined ? '-' : v.toFixed(1));
  return [
    Math.round(width),
    Math.round(height),
    o.kind,
    tenth(o.radius),
    tenth(o.bezel),
    tenth(o.bend),
    o.magnification ?? '-',
    Math.min(2, o.pixelRatio ?? 1),
  ].join('|');
}

/** The map as a PNG data URL with its scale; computed once per size (cache of 48). */
export function refractionMap(width: number, height: number, options: RefractionOptions): RefractionMap | null {
  const key = cacheKey(width, height, options);
  if (cache.has(key)) return cache.get(key)!;
  const pixels = displacementPixels(width, height, options);
  const map = pixels && { url: pngDataUrl(encodePng(pixels.rgba, pixels.width, pixels.height)), scale: pixels.scale };
  if (cache.size >= REFRACTION_CACHE_LIMIT) cache.clear();
  cache.set(key, map);
  return map;
}

export function refractionCacheSize(): number {
  return cache.size;
}
