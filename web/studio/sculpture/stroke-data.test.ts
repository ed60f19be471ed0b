import { beforeAll, describe, expect, it } from 'vitest';
import { generateSculpture } from './generate';
import { SCULPTURE, type CapturedImage, type Sculpture, type SculptureMeta } from './params';
import { decodeSegments, layout, packStrokes, strokeDataProblem } from './stroke-data';

/** A small smooth capture with a bright square whose place depends on k. */
function capture(k: number, w = 64, h = 40): CapturedImage {
  const rgba = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const square = Math.abs(x - 20 - 8 * k) < 7 && Math.abs(y - 20) < 7;
      rgba.set(square ? [250, 240, 200, 255] : [(x * 4) & 255, 80, (y * 6) & 255, 255], (y * w + x) * 4);
    }
  }
  return { width: w, height: h, rgba };
}

const images = () => [0, 1, 2].map((k) => capture(k));

function positionsOf(meta: SculptureMeta, bin: ArrayBuffer): Int16Array {
  return new Int16Array(bin, layout(meta.strokes, meta.points).positions, meta.points * 3);
}

describe('a generated sculpture', () => {
  const stages: string[] = [];
  let first: Sculpture;
  beforeAll(() => {
    first = generateSculpture(images(), (stage, progress) => stages.push(`${stage}:${progress.toFixed(3)}`));
  }, 60_000);

  it('is the same bytes from the same captures', () => {
    const again = generateSculpture(images());
    expect(again.meta).toEqual(first.meta);
    expect(Buffer.from(again.bin).equals(Buffer.from(first.bin))).toBe(true);
  }, 60_000);

  it('reports painting per image, then lifting', () => {
    expect(stages.slice(0, 3)).toEqual(['paint:0.000', 'paint:0.150', 'paint:0.300']);
    const lifting = stages.slice(3).map((s) => Number(s.split(':')[1]));
    expect(stages.slice(3).every((s) => s.startsWith('lift:'))).toBe(true);
    expect(lifting.length).toBeGreaterThan(2);
    lifting.forEach((p, i) => i > 0 && expect(p).toBeGreaterThan(lifting[i - 1]));
  });

  it('stores the three viewpoints and checks out whole', () => {
    expect(first.meta.views.map((v) => v.position)).toEqual([
      [-4.52157, 2.44125, 0.79728],
      [0, -0.54355, 5.17151],
      [4.2455, 2.9078, 0.7486],
    ]);
    expect(first.meta.views.every((v) => v.fov === 30)).toBe(true);
    expect(first.meta).toMatchObject({ lineWidth: 3.2, width: 64, height: 40, bin: '', posScale: 8 / 32767 });
    expect(strokeDataProblem(first.meta, first.bin)).toBeNull();
  });

  it('keeps every stroke inside the sphere, in view order', () => {
    const q = positionsOf(first.meta, first.bin);
    let farthest = 0;
    for (let i = 0; i < q.length; i += 3) farthest = Math.max(farthest, Math.hypot(q[i], q[i + 1], q[i + 2]) * SCULPTURE.posScale);
    expect(farthest).toBeLessThanOrEqual(SCULPTURE.radius + 0.02);
    const owners = new Uint8Array(first.bin, 4 * (first.meta.strokes + 1), first.meta.strokes);
    expect(Array.from(owners)).toEqual(Array.from(owners).sort());
    expect(new Set(owners)).toEqual(new Set([0, 1, 2]));
  });

  it('decodes into one segment per pair of neighbouring points', async () => {
    let pauses = 0;
    const segments = (await decodeSegments(first.meta, first.bin, () => ++pauses > 0))!;
    expect(segments.count).toBe(first.meta.points - first.meta.strokes);
    expect(pauses).toBe(Math.floor(segments.count / 4096));
    const q = positionsOf(first.meta, first.bin);
    expect(segments.positions[3]).toBeCloseTo(q[3] * SCULPTURE.posScale, 6);
    expect(segments.colours.every((c) => c >= 0 && c <= 1)).toBe(true);
  });

  it('stops decoding when a pause says the load went stale', async () => {
    expect(await decodeSegments(first.meta, first.bin, () => false)).toBeNull();
  });
});

describe('stroke data from a file', () => {
  // Two strokes of 2 and 3 points: start table 0, 2, 5; views 0, 2; 2 bytes padding.
  const stroke = (xyz: number[], view: number) => ({ view, xyz: Float64Array.from(xyz), rgb: new Uint8Array((xyz.length / 3) * 3).fill(200) });
  const good = packStrokes([stroke([0, 0, 0, 1, 1, 1], 0), stroke([0, 1, 0, 1, 0, 1, 2, 2, 2], 2)], 64, 40);
  type Damage = (meta: SculptureMeta, bytes: Uint8Array) => { meta?: SculptureMeta; bytes?: Uint8Array };
  const cases: [string, Damage][] = [
    ['cut short by a byte', (_, b) => ({ bytes: b.slice(0, -1) })],
    ['a byte too long', (_, b) => ({ bytes: Uint8Array.from([...b, 0]) })],
    ['empty', () => ({ bytes: new Uint8Array(0) })],
    ['more strokes than the file holds', (m) => ({ meta: { ...m, strokes: 1000 } })],
    ['more points than the file holds', (m) => ({ meta: { ...m, points: m.points + 1 } })],
    ['a negative count', (m) => ({ meta: { ...m, strokes: -1 } })],
    ['a fractional count', (m) => ({ meta: { ...m, points: 4.5 } })],
    ['a table not starting at 0', (_, b) => ({ bytes: withWord(b, 0, 1) })],
    ['a table not ending at the point count', (_, b) => ({ bytes: withWord(b, 2, 4) })],
    ['a table running backwards', (_, b) => ({ bytes: withWord(b, 1, 6) })],
    ['a stroke of one point', (_, b) => ({ bytes: withWord(b, 1, 1) })],
    ['a stroke of nine points', (m, b) => ({ meta: { ...m, points: 11 }, bytes: grown(withWord(withWord(b, 2, 11), 1, 2), 54) })],
    ['a stroke of a fourth view', (_, b) => ({ bytes: withByte(b, 12, 3) })],
    ['two views only', (m) => ({ meta: { ...m, views: m.views.slice(0, 2) } })],
    ['a view without a position', (m) => ({ meta: { ...m, views: [m.views[0], m.views[1], { fov: 30 } as never] } })],
    ['no scale', (m) => ({ meta: { ...m, posScale: 0 } })],
    ['no metadata', () => ({ meta: null as never })],
  ];

  function withWord(bytes: Uint8Array, index: number, value: number): Uint8Array {
    const out = bytes.slice();
    new DataView(out.buffer).setUint32(index * 4, value, true);
    return out;
  }
  function withByte(bytes: Uint8Array, at: number, value: number): Uint8Array {
    const out = bytes.slice();
    out[at] = value;
    return out;
  }
  function grown(bytes: Uint8Array, extra: number): Uint8Array {
    const out = new Uint8Array(bytes.length + extra);
    out.set(bytes);
    return out;
  }

  it('is accepted when whole', () => {
    expect(good.bin.byteLength).toBe(4 * 3 + 2 + 2 + 9 * 5);
    expect(strokeDataProblem(good.meta, good.bin)).toBeNull();
  });

  it.each(cases)('is refused when %s', (_, damage) => {
    const { meta = good.meta, bytes = new Uint8Array(good.bin) } = damage(good.meta, new Uint8Array(good.bin));
    expect(strokeDataProblem(meta, bytes.slice().buffer)).toEqual(expect.any(String));
  });
});
