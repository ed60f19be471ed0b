// Per-pixel fields the strokes are painted from: blurred colour, the flow
// direction along edges and the edge strength, all from one capture.
import type { CapturedImage } from './params';

/** One float per pixel, row-major. */
export interface Field {
  width: number;
  height: number;
  data: Float32Array;
}

export interface PaintFields {
  width: number;
  height: number;
  /** Direction along the edges (across the gradient), as cosine and sine. */
  flowCos: Float32Array;
  flowSin: Float32Array;
  /** 0..1, 1 on the strongest edges. */
  edge: Float32Array;
  /** Slightly blurred colour channels, 0..1. */
  red: Float32Array;
  green: Float32Array;
  blue: Float32Array;
}

function gaussianKernel(sigma: number): Float32Array {
  const radius = Math.ceil(3 * sigma);
  const kernel = new Float32Array(2 * radius + 1);
  let sum = 0;
  for (let i = -radius; i <= radius; i++) sum += kernel[i + radius] = Math.exp(-(i * i) / (2 * sigma * sigma));
  for (let i = 0; i < kernel.length; i++) kernel[i] /= sum;
  return kernel;
}

/** Separable Gaussian blur (horizontal, then vertical), edge pixels repeated. */
export function gaussianBlur(src: Float32Array, width: number, height: number, sigma: number): Float32Array {
  const kernel = gaussianKernel(sigma);
  const radius = (kernel.length - 1) / 2;
  const across = new Float32Array(src.length);
  for (let y = 0; y < height; y++) {
    const row = y * width;
    for (let x = 0; x < width; x++) {
      let sum = 0;
      if (x >= radius && x < width - radius) {
        // Interior: no tap reaches past the row's ends.
        const from = row + x - radius;
        for (let k = 0; k < kernel.length; k++) sum += kernel[k] * src[from + k];
      } else {
        for (let k = -radius; k <= radius; k++) {
          const xx = x + k < 0 ? 0 : x + k >= width ? width - 1 : x + k;
          sum += kernel[k + radius] * src[row + xx];
        }
      }
      across[row + x] = sum;
    }
  }
  const out = new Float32Array(src.length);
  for (let y = 0; y < height; y++) {
    for (let k = -radius; k <= radius; k++) {
      const yy = y + k < 0 ? 0 : y + k >= height ? height - 1 : y + k;
      const w = kernel[k + radius];
      const from = yy * width;
      const to = y * width;
      for (let x = 0; x < width; x++) out[to + x] += w * across[from + x];
    }
  }
  return out;
}

/** Sobel gradients of the interior pixels; the border stays 0. */
export function sobel(src: Float32Array, width: number, height: number): { gx: Float32Array; gy: Float32Array } {
  const gx = new Float32Array(src.length);
  const gy = new Float32Array(src.length);
  for (let y = 1; y < height - 1; y++) {
    for (let x = 1; x < width - 1; x++) {
      const i = y * width + x;
      const tl = src[i - width - 1], t = src[i - width], tr = src[i - width + 1];
      const l = src[i - 1], r = src[i + 1];
      const bl = src[i + width - 1], b = src[i + width], br = src[i + width + 1];
      gx[i] = tr + 2 * r + br - (tl + 2 * l + bl);
      gy[i] = bl + 2 * b + br - (tl + 2 * t + tr);
    }
  }
  return { gx, gy };
}

/** Value of a field at (x, y), interpolated between the four nearest pixels. */
export function bilinear(data: Float32Array, width: number, height: number, x: number, y: number): number {
  const cx = x < 0 ? 0 : x > width - 1.001 ? width - 1.001 : x;
  const cy = y < 0 ? 0 : y > height - 1.001 ? height - 1.001 : y;
  const x0 = Math.floor(cx);
  const y0 = Math.floor(cy);
  const fx = cx - x0;
  const fy = cy - y0;
  const i = y0 * width + x0;
  const top = data[i] + (data[i + 1] - data[i]) * fx;
  const bottom = data[i + width] + (data[i + width + 1] - data[i + width]) * fx;
  return top + (bottom - top) * fy;
}

/** Edge strength: blurred gradient magnitude over its 99th percentile, capped at 1. */
function edgeStrength(magnitude: Float32Array, width: number, height: number): Float32Array {
  const edge = gaussianBlur(magnitude, width, height, 2);
  const sorted = Float32Array.from(edge).sort();
  const scale = 1 / (sorted[Math.floor(0.99 * sorted.length)] + 1e-6);
  for (let i = 0; i < edge.length; i++) edge[i] = Math.min(1, edge[i] * scale);
  return edge;
}

export function paintFields({ width, height, rgba }: CapturedImage): PaintFields {
  const n = width * height;
  const red = new Float32Array(n);
  const green = new Float32Array(n);
  const blue = new Float32Array(n);
  const luma = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    red[i] = rgba[i * 4] / 255;
    green[i] = rgba[i * 4 + 1] / 255;
    blue[i] = rgba[i * 4 + 2] / 255;
    luma[i] = 0.299 * red[i] + 0.587 * green[i] + 0.114 * blue[i];
  }
  const { gx, gy } = sobel(gaussianBlur(luma, width, height, 1.2), width, height);
  const jxx = new Float32Array(n);
  const jxy = new Float32Array(n);
  const jyy = new Float32Array(n);
  const magnitude = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    jxx[i] = gx[i] * gx[i];
    jxy[i] = gx[i] * gy[i];
    jyy[i] = gy[i] * gy[i];
    magnitude[i] = Math.sqrt(jxx[i] + jyy[i]);
  }
  const sxx = gaussianBlur(jxx, width, height, 3);
  const sxy = gaussianBlur(jxy, width, height, 3);
  const syy = gaussianBlur(jyy, width, height, 3);
  const flowCos = new Float32Array(n);
  const flowSin = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const phi = 0.5 * Math.atan2(2 * sxy[i], sxx[i] - syy[i]) + Math.PI / 2;
    flowCos[i] = Math.cos(phi);
    flowSin[i] = Math.sin(phi);
  }
  return {
    width,
    height,
    flowCos,
    flowSin,
    edge: edgeStrength(magnitude, width, height),
    red: gaussianBlur(red, width, height, 0.8),
    green: gaussianBlur(green, width, height, 0.8),
    blue: gaussianBlur(blue, width, height, 0.8),
  };
}
