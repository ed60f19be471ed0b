// The glass headline's normal map: the text drawn white on black and
// blurred, whose horizontal and vertical slopes (Sobel) go into red and green
// around a neutral 128. A displacement filter reading it bends the scene
// behind the glyphs' rounded edges and leaves their flat middles alone.

/** RGBA normal map of a grey image (one byte per pixel); flat areas stay 128, 128. */
export function sobelNormalMap(grey: Uint8ClampedArray, width: number, height: number): Uint8ClampedArray<ArrayBuffer> {
  const at = (x: number, y: number) =>
    grey[Math.min(height - 1, Math.max(0, y)) * width + Math.min(width - 1, Math.max(0, x))];
  const gx = new Float32Array(width * height);
  const gy = new Float32Array(width * height);
  let peak = 1e-6;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = y * width + x;
      gx[i] = at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x - 1, y) - at(x - 1, y + 1);
      gy[i] = at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x, y - 1) - at(x + 1, y - 1);
      peak = Math.max(peak, Math.abs(gx[i]), Math.abs(gy[i]));
    }
  }
  const out = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    out[i * 4] = 128 + (127 * gx[i]) / peak;
    out[i * 4 + 1] = 128 + (127 * gy[i]) / peak;
    out[i * 4 + 2] = 128;
    out[i * 4 + 3] = 255;
  }
  return out;
}

export interface TitleLine {
  text: string;
  /** Left edge and vertical centre of the line's box inside the headline, CSS pixels. */
  x: number;
  y: number;
}

export interface NormalMapRequest {
  width: number;
  height: number;
  font: string;
  fontSize: number;
  lines: TitleLine[];
  pixelRatio: number;
  /** Picks the glyphs the page shows (a Traditional Chinese comma sits elsewhere than a Simplified one). */
  lang: string;
}

/** Blur radius of the normal map in device pixels. */
export const mapBlur = (fontSize: number, pixelRatio: number) => Math.max(3, 0.06 * fontSize * pixelRatio);

function drawText(ctx: CanvasRenderingContext2D, req: NormalMapRequest, blur: number): void {
  ctx.setTransform(req.pixelRatio, 0, 0, req.pixelRatio, 0, 0);
  ctx.filter = blur > 0 ? `blur(${blur / req.pixelRatio}px)` : 'none';
  ctx.font = req.font;
  ctx.fillStyle = '#fff';
  ctx.textBaseline = 'alphabetic';
  for (const line of req.lines) {
    // CSS centres the font's ascent + descent in the line box; the baseline follows.
    const m = ctx.measureText(line.text);
    ctx.fillText(line.text, line.x, line.y + (m.fontBoundingBoxAscent - m.fontBoundingBoxDescent) / 2);
  }
}

function textCanvas(req: NormalMapRequest): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } | null {
  const canvas = document.createElement('canvas');
  canvas.lang = req.lang;
  canvas.width = Math.max(1, Math.round(req.width * req.pixelRatio));
  canvas.height = Math.max(1, Math.round(req.height * req.pixelRatio));
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (ctx && 'lang' in ctx) ctx.lang = req.lang;
  return ctx && { canvas, ctx };
}

/** The glyphs as white on transparent, an image address for a mask. */
export function renderGlyphMask(req: NormalMapRequest): string | null {
  const drawn = textCanvas(req);
  if (!drawn) return null;
  drawText(drawn.ctx, req, 0);
  return drawn.canvas.toDataURL('image/png');
}

/** The normal map of the glyphs as an image address. */
export function renderNormalMap(req: NormalMapRequest): string | null {
  const drawn = textCanvas(req);
  if (!drawn) return null;
  const { canvas, ctx } = drawn;
  const { width: w, height: h } = canvas;
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, w, h);
  drawText(ctx, req, mapBlur(req.fontSize, req.pixelRatio));
  const rgba = ctx.getImageData(0, 0, w, h).data;
  const grey = new Uint8ClampedArray(w * h);
  for (let i = 0; i < w * h; i++) grey[i] = rgba[i * 4];
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.filter = 'none';
  ctx.putImageData(new ImageData(sobelNormalMap(grey, w, h), w, h), 0, 0);
  return canvas.toDataURL('image/png');
}
