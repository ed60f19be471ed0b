// Pure parts of the overview page: wall filtering, the flipbook's captions,
// the folder fan's card layout, glitch bits, demo loading and the glass shards.
import { describe, expect, it } from 'vitest';
import { folderCards, WALL_TILES, type WallFilter } from './content';
import { nextIndex, preloadHint, shouldPlay, wantsSource, type DemoLoadState } from './demo-loading';
import { fanCardLayout } from './fan';
import { flipbookCaption } from './flipbook';
import { shardOutlines, shrinkPolygon, type Point } from './glass-shards';
import { acceptsMove, bitOpacity, coverFit, spawnBits, type GlitchBit } from './glitch';
import { wrapText } from './invite-layout';
import { isTileHidden } from './wall-filter';

const shownTiles = (filter: WallFilter) => WALL_TILES.filter((t) => !isTileHidden(t, filter)).map((t) => t.id);

describe('scene wall filter', () => {
  it.each([
    ['all', ['victoria', 'flipbook', 'quote', 'yozakura', 'louvre', 'kelingking', 'london', 'nice', 'seine', 'california', 'harbor']],
    ['coast', ['flipbook', 'quote', 'kelingking', 'nice', 'california', 'harbor']],
    ['night', ['victoria', 'flipbook', 'quote', 'yozakura', 'london', 'harbor']],
    ['city', ['victoria', 'flipbook', 'quote', 'louvre', 'london', 'nice', 'seine']],
  ] as const)('%s keeps %j', (filter, ids) => {
    expect(shownTiles(filter)).toEqual(ids);
  });

  it('names its folder cards from the scene list; the first and last carry the name as a tag', () => {
    const cards = folderCards();
    expect(cards.map((c) => c.key)).toEqual(['victoria', 'yozakura', 'louvre', 'london', 'kelingking']);
    expect(cards.map((c) => c.tag)).toEqual(['林间小径', '', '', '', '风暴将至']);
    expect(cards[2]).toMatchObject({ title: '水边木台', thumb: '/scene/wall/louvre.webp' });
  });
});

describe('flipbook caption', () => {
  it.each([
    [0, '运镜 · 环绕', '01 / 12'],
    [2, '运镜 · 环绕', '03 / 12'],
    [3, '运镜 · 缓推', '04 / 12'],
    [8, '运镜 · 弧推', '09 / 12'],
    [11, '运镜 · 变焦', '12 / 12'],
  ])('frame %i reads %s, %s', (frame, move, count) => {
    expect(flipbookCaption(frame)).toEqual({ move, count });
  });
});

describe('folder fan', () => {
  it('spreads five cards symmetrically around the middle one', () => {
    const layouts = [0, 1, 2, 3, 4].map((i) => fanCardLayout(i, 5));
    expect(layouts[0].vars).toEqual({
      '--rest-x': '-20px', '--rest-r': '-6deg', '--open-x': '-236px', '--open-y': '-98px', '--open-r': '-26deg', '--delay': '140ms',
    });
    expect(layouts[2].vars).toMatchObject({ '--open-x': '0px', '--open-y': '-158px', '--delay': '0ms' });
    expect(layouts.map((l) => l.zIndex)).toEqual([8, 9, 10, 9, 8]);
  });

  it('rounds the stacking order of an even fan', () => {
    expect([0, 1, 2, 3].map((i) => fanCardLayout(i, 4).zIndex)).toEqual([9, 10, 10, 9]);
  });
});

/** A repeating sequence of random numbers. */
const sequence = (...values: number[]) => {
  let i = 0;
  return () => values[i++ % values.length];
};

describe('glitch trail', () => {
  it.each([
    [100, 40, 0, true],
    [100, 46, 0, false],
    [100, 45, 20, true],
    [100, 45, 21, false],
  ])('a move at %i after one at %i with %i live bits is accepted: %s', (now, last, live, accepted) => {
    expect(acceptsMove(now, last, live)).toBe(accepted);
  });

  it('spawns three bits within their ranges, mosaic below 0.62 and strips above', () => {
    const low = spawnBits(100, 50, 0, sequence(0, 1, 0.5, 0, 0, 0, 1));
    expect(low).toHaveLength(3);
    expect(low[0]).toMatchObject({ kind: 'mosaic', x: 65, y: 80, w: 12, h: 8, cell: 3, life: 560 });
    const high = spawnBits(100, 50, 0, sequence(1, 1, 0.7, 1, 1, 0.2, 1, 1));
    expect(high[0]).toMatchObject({ kind: 'strip', x: 135, y: 80, w: 114, h: 11, shift: -30, life: 560 });
  });

  it('keeps every bit inside its ranges for any random stream', () => {
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646;
    const bits = Array.from({ length: 200 }, (_, i) => spawnBits(0, 0, i, random)).flat();
    for (const bit of bits) {
      expect(Math.abs(bit.x)).toBeLessThanOrEqual(35);
      expect(Math.abs(bit.y)).toBeLessThanOrEqual(30);
      expect(bit.life).toBeGreaterThanOrEqual(260);
      expect(bit.life).toBeLessThanOrEqual(560);
      if (bit.kind === 'mosaic') expect([bit.w >= 12 && bit.w <= 42, bit.h >= 8 && bit.h <= 28, bit.cell >= 3 && bit.cell <= 7]).toEqual([true, true, true]);
      else expect([bit.w >= 34 && bit.w <= 114, bit.h >= 3 && bit.h <= 11, Math.abs(bit.shift) >= 8 && Math.abs(bit.shift) <= 30]).toEqual([true, true, true]);
    }
    expect(new Set(bits.map((b) => b.kind)).size).toBe(2);
  });

  const bit: GlitchBit = { kind: 'mosaic', x: 0, y: 0, w: 10, h: 10, cell: 4, born: 1000, life: 400 };
  it.each([
    [1000, 0],
    [1030, 0.5],
    [1100, 1],
    [1270, 1], // after 65 %: slot 6 (270 ms) is even, shown
    [1320, 0], // slot 7 is odd, hidden
    [1400, 0],
  ])('at %i the bit shows at %d', (now, opacity) => {
    expect(bitOpacity(bit, now)).toBeCloseTo(opacity);
  });

  it('maps the image as the tile shows it: cover fit, 1.04 ×, centred', () => {
    expect(coverFit(200, 100, 100, 100)).toEqual({ scale: 1.04, left: -54, top: -2 });
  });
});

describe('camera-move demo loading', () => {
  const state = (patch: Partial<DemoLoadState>): DemoLoadState => ({ current: 0, count: 4, near: true, active: true, preattached: null, ...patch });

  it.each([
    ['far away', { near: false }, [false, false, false, false], ['auto', 'none', 'none', 'none']],
    ['near', {}, [true, false, false, false], ['auto', 'none', 'none', 'none']],
    ['near, next attached ahead', { preattached: 1 }, [true, true, false, false], ['auto', 'metadata', 'none', 'none']],
    ['inactive', { active: false, preattached: 1 }, [false, false, false, false], ['none', 'none', 'none', 'none']],
    ['the third chosen', { current: 2, preattached: 3 }, [false, false, true, true], ['none', 'none', 'auto', 'metadata']],
  ] as const)('%s', (_, patch, sources, hints) => {
    const s = state(patch);
    expect([0, 1, 2, 3].map((i) => wantsSource(i, s))).toEqual(sources);
    expect([0, 1, 2, 3].map((i) => preloadHint(i, s))).toEqual(hints);
  });

  it('wraps to the first demo after the last', () => {
    expect([0, 3].map((i) => nextIndex(i, 4))).toEqual([1, 0]);
  });

  it.each([
    [true, { active: true, visible: true, playable: true, reducedMotion: false }, true],
    [false, { active: true, visible: true, playable: true, reducedMotion: false }, false],
    [true, { active: true, visible: false, playable: true, reducedMotion: false }, false],
    [true, { active: true, visible: true, playable: false, reducedMotion: false }, false],
    [true, { active: true, visible: true, playable: true, reducedMotion: true }, false],
    [true, { active: false, visible: true, playable: true, reducedMotion: false }, false],
  ])('current %s with %j plays: %s', (current, conditions, plays) => {
    expect(shouldPlay(current, conditions)).toBe(plays);
  });
});

describe('glass shards', () => {
  const area = (poly: readonly Point[]) =>
    poly.reduce((sum, [x, y], i) => sum + x * poly[(i + 1) % poly.length][1] - poly[(i + 1) % poly.length][0] * y, 0) / 2;

  it('moves each edge of a square inward by the gap, corners on the mitre', () => {
    const square: Point[] = [[0, 0], [1, 0], [1, 1], [0, 1]];
    const shrunk = shrinkPolygon(square, 0.1);
    shrunk.forEach(([x, y], i) => {
      expect(x).toBeCloseTo(square[i][0] ? 0.9 : 0.1);
      expect(y).toBeCloseTo(square[i][1] ? 0.9 : 0.1);
    });
  });

  it('gives eight counter-clockwise shards inside the scaled frame', () => {
    const shards = shardOutlines(2);
    expect(shards).toHaveLength(8);
    for (const shard of shards) {
      expect(area(shard)).toBeGreaterThan(0);
      for (const [x, y] of shard) {
        expect(Math.abs(x)).toBeLessThan(0.955);
        expect(Math.abs(y)).toBeLessThan(0.45);
      }
    }
  });
});

describe('invitation lead wrapping', () => {
  it('breaks by characters at the width and drops a space that starts a line', () => {
    expect(wrapText('一二三 四五', 3, (s) => s.length)).toEqual(['一二三', '四五']);
    expect(wrapText('一二三四五', 2, (s) => s.length)).toEqual(['一二', '三四', '五']);
  });
});
