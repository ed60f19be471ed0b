import { unzlibSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { displacementPixels, refractionCacheSize, refractionMap, REFRACTION_CACHE_LIMIT } from './displacement';

function pixel(map: NonNullable<ReturnType<typeof displacementPixels>>, x: number, y: number): number[] {
  const k = (y * map.width + x) * 4;
  return [...map.rgba.subarray(k, k + 4)];
}

describe('displacement map', () => {
  it.each([
    [3.9, 40],
    [100, 3],
  ])('none for %s × %s', (w, h) => {
    expect(displacementPixels(w, h, { kind: 'bar' })).toBeNull();
    expect(refractionMap(w, h, { kind: 'bar' })).toBeNull();
  });

  it('bar: neutral in the middle, pushed outward at the rim', () => {
    const map = displacementPixels(200, 40, { kind: 'bar' })!;
    // bend 8.8, no magnification: S = ceil(2 × (8.8 + 1)) = 20
    expect(map.scale).toBe(20);
    expect([map.width, map.height]).toEqual([200, 40]);
    expect(pixel(map, 100, 20)).toEqual([128, 128, 128, 255]);
    const [, topGreen] = pixel(map, 100, 0);
    const [, bottomGreen] = pixel(map, 100, 39);
    expect(topGreen).toBeLessThan(128);
    expect(bottomGreen).toBeGreaterThan(128);
    // the outermost row: e ≈ 1 − 0.5/16.8, displacement ≈ bend × t
    const e = 1 - 0.5 / 16.8;
    const t = e * e * (3 - 2 * e) * e ** 0.6;
    expect(topGreen).toBe(Math.round((0.5 - (8.8 * t) / 20) * 255));
  });

  it('corner pixels point away from the corner circle', () => {
    const map = displacementPixels(200, 40, { kind: 'bar' })!;
    const [red, green] = pixel(map, 8, 8);
    expect(red).toBeLessThan(128);
    expect(green).toBeLessThan(128);
  });

  it('lens magnifies: pixels right of centre sample toward the centre', () => {
    const map = displacementPixels(100, 40, { kind: 'lens', magnification: 1.2, pixelRatio: 3 })!;
    expect([map.width, map.height]).toEqual([200, 80]); // density capped at 2
    const v = 1 - 1 / 1.2;
    expect(map.scale).toBe(Math.ceil(2 * (0.32 * 40 + 50 * v + 1)));
    const [red] = pixel(map, 130, 40); // x = 65.25 CSS px, inside the bezel-free middle
    expect(red).toBe(Math.round((0.5 - ((65.25 - 50) * v) / map.scale) * 255));
  });

  it('is a PNG whose pixels are the map', () => {
    const map = refractionMap(24, 10, { kind: 'bar' })!;
    const bytes = Uint8Array.from(atob(map.url.split(',')[1]), (c) => c.charCodeAt(0));
    expect([...bytes.subarray(1, 4)]).toEqual([80, 78, 71]);
    // signature (8) + IHDR chunk (25), then the IDAT chunk: length, type, data
    const length = new DataView(bytes.buffer).getUint32(33);
    expect(String.fromCharCode(...bytes.subarray(37, 41))).toBe('IDAT');
    const rows = unzlibSync(bytes.subarray(41, 41 + length));
    const raw = displacementPixels(24, 10, { kind: 'bar' })!;
    expect(rows.length).toBe(10 * (24 * 4 + 1));
    expect([...rows.subarray(1, 1 + 24 * 4)]).toEqual([...raw.rgba.subarray(0, 24 * 4)]);
  });

  it('caches by size and parameters, never beyond the limit', () => {
    const first = refractionMap(60, 20, { kind: 'lens' });
    expect(refractionMap(60.2, 20.1, { kind: 'lens' })).toBe(first);
    expect(refractionMap(60, 20, { kind: 'lens', magnification: 1.3 })).not.toBe(first);
    for (let w = 10; w < 10 + REFRACTION_CACHE_LIMIT * 2; w++) {
      refractionMap(w, 8, { kind: 'bar' });
      expect(refractionCacheSize()).toBeLessThanOrEqual(REFRACTION_CACHE_LIMIT);
    }
  });
});
