import { describe, expect, it } from 'vitest';
import { gaussianBlur, paintFields, type PaintFields } from './fields';
import { Lcg } from './lcg';
import { markStroke, paintImage, traceStroke, type Stroke2D } from './paint';
import { SCULPTURE, type CapturedImage } from './params';

/** Fields of a w × h picture with one flow direction and one edge strength everywhere. */
function uniformFields(w: number, h: number, edge: number, flow: [number, number]): PaintFields {
  const fill = (v: number) => new Float32Array(w * h).fill(v);
  return { width: w, height: h, flowCos: fill(flow[0]), flowSin: fill(flow[1]), edge: fill(edge), red: fill(1), green: fill(0.5), blue: fill(0) };
}

/** Stripes and a disc: edges in two directions on a smooth ramp. */
function picture(w: number, h: number): CapturedImage {
  const rgba = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const disc = (x - w * 0.3) ** 2 + (y - h * 0.5) ** 2 < (h * 0.25) ** 2;
      const stripe = Math.floor(x / 9) % 2 === 0 && x > w * 0.6;
      const v = disc ? 230 : stripe ? 30 : (x * 200) / w;
      rgba.set([v, 255 - v, (y * 255) / h, 255], (y * w + x) * 4);
    }
  }
  return { width: w, height: h, rgba };
}

function coverage(strokes: Stroke2D[], w: number, h: number): number {
  const mask = new Uint8Array(w * h);
  for (const s of strokes) markStroke(mask, w, h, s);
  return mask.reduce((n, v) => n + v, 0) / mask.length;
}

describe('random numbers', () => {
  it('treat a seed of 0 as 1 and repeat from a seed', () => {
    const draw = (seed: number) => Array.from({ length: 5 }, ((r) => () => r.next())(new Lcg(seed)));
    expect(draw(0)).toEqual(draw(1));
    expect(draw(1)[0]).toBe(1015568748 / 2 ** 32);
    expect(draw(3)).not.toEqual(draw(4));
  });
});

describe('fields', () => {
  it('blur keeps a constant picture constant up to the borders and keeps the sum of an impulse', () => {
    const flat = gaussianBlur(new Float32Array(30 * 20).fill(0.7), 30, 20, 3);
    flat.forEach((v) => expect(v).toBeCloseTo(0.7, 5));
    const impulse = new Float32Array(31 * 31);
    impulse[15 * 31 + 15] = 1;
    const spread = gaussianBlur(impulse, 31, 31, 2);
    expect(spread.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 5);
    expect(spread[15 * 31 + 16]).toBeCloseTo(spread[16 * 31 + 15], 6);
  });

  it('flow runs along an edge and edge strength peaks on it', () => {
    const w = 40, h = 30;
    const rgba = new Uint8Array(w * h * 4);
    for (let i = 0; i < w * h; i++) rgba.fill(i % w < 20 ? 0 : 255, i * 4, i * 4 + 3);
    const f = paintFields({ width: w, height: h, rgba });
    const at = 15 * w + 20;
    expect(Math.abs(f.flowSin[at])).toBeCloseTo(1, 3); // a vertical edge: flow is vertical
    expect(f.edge[at]).toBeCloseTo(1, 4);
    expect(f.edge[15 * w + 2]).toBeLessThan(0.05);
  });
});

describe('tracing', () => {
  it.each([
    ['a flat area: 7 steps each way, thinned to 8 points', 0, 8, 4],
    ['the strongest edge: 2 steps each way, 5 points', 1, 5, 2],
  ])('%s', (_, edge, points, spacing) => {
    const s = traceStroke(uniformFields(100, 60, edge, [1, 0]), 50.5, 30.5)!;
    expect(s.pts.length / 2).toBe(points);
    expect(s.pts[2] - s.pts[0]).toBeCloseTo(spacing, 5);
    expect(Array.from(s.rgb.subarray(0, 3))).toEqual([255, 128, 0]);
  });

  it('keeps heading one way where the flow field flips sign', () => {
    const f = uniformFields(100, 60, 0, [1, 0]);
    for (let i = 0; i < f.flowCos.length; i++) if (i % 100 >= 52) f.flowCos[i] = -1;
    const s = traceStroke(f, 50.5, 30.5)!;
    for (let i = 2; i < s.pts.length; i += 2) expect(s.pts[i]).toBeGreaterThan(s.pts[i - 2]);
  });

  it('drops the points outside the picture, and a stroke left with one point', () => {
    expect(traceStroke(uniformFields(8, 2, 1, [0, 1]), 4, 0.5)).toBeNull();
    const s = traceStroke(uniformFields(100, 60, 0, [1, 0]), 1.5, 30)!;
    for (let i = 0; i < s.pts.length; i += 2) expect(s.pts[i]).toBeGreaterThanOrEqual(0);
  });
});

describe('painting a picture', () => {
  it('needs no filling pass when the seed strokes already cover it', () => {
    const strokes = paintImage(picture(120, 80), new Lcg(3));
    expect(strokes.length).toBeLessThanOrEqual(SCULPTURE.strokes);
    expect(coverage(strokes, 120, 80)).toBeGreaterThanOrEqual(SCULPTURE.coverage);
  });

  it('fills a full-size capture up to the coverage with extra strokes', () => {
    const strokes = paintImage(picture(1024, 640), new Lcg(3));
    expect(strokes.length).toBeGreaterThan(SCULPTURE.strokes);
    expect(coverage(strokes, 1024, 640)).toBeGreaterThanOrEqual(SCULPTURE.coverage);
    for (const s of strokes) expect(s.pts.length / 2).toBeGreaterThanOrEqual(2);
  }, 60_000);
});
