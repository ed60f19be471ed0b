import { describe, expect, it } from 'vitest';
import { clampPosition, figureSize, panelLayout, walkDuration, wanderCandidates, type LayoutInput } from './geometry';

const big = figureSize(false);

describe('mascot position', () => {
  it.each([
    ['inside stays', { right: 18, bottom: 16 }, { width: 1280, height: 900 }, null, { right: 18, bottom: 16 }],
    ['too far left comes back', { right: 5000, bottom: 16 }, { width: 1280, height: 900 }, null, { right: 1280 - 190 - 8, bottom: 16 }],
    ['below the edge rises', { right: -40, bottom: 0 }, { width: 1280, height: 900 }, null, { right: 8, bottom: 8 }],
    ['too high comes down', { right: 18, bottom: 2000 }, { width: 1280, height: 900 }, null, { right: 18, bottom: 900 - 254 - 8 }],
    ['narrow window clears the dock', { right: 18, bottom: 16 }, { width: 700, height: 800 }, 720, { right: 18, bottom: 96 }],
    ['a tall dock lifts further', { right: 18, bottom: 16 }, { width: 700, height: 800 }, 650, { right: 18, bottom: 164 }],
    ['a wide window ignores the dock', { right: 18, bottom: 16 }, { width: 1000, height: 800 }, 650, { right: 18, bottom: 16 }],
    ['a window smaller than the figure keeps the edges', { right: 30, bottom: 30 }, { width: 150, height: 200 }, null, { right: 8, bottom: 8 }],
  ])('%s', (_name, position, window, dockTop, expected) => {
    expect(clampPosition(position, big, window, dockTop)).toEqual(expected);
  });
});

describe('panel layout', () => {
  const base: LayoutInput = { compact: false, lifted: false, above: 0, left: 0, stackForced: false };
  it.each([
    ['room above', { above: 420, left: 900 }, 'stack'],
    ['room left only', { above: 350, left: 900 }, 'side', 348],
    ['narrow room left', { above: 100, left: 310 }, 'side', 310],
    ['forced stack with 300 above', { above: 320, left: 900, stackForced: true }, 'stack'],
    ['little room either way', { above: 320, left: 200 }, 'stack'],
    ['no room', { above: 200, left: 200 }, 'solo'],
    ['phone without room above', { compact: true, above: 380, left: 100 }, 'solo'],
    ['phone with room above', { compact: true, above: 420, left: 100 }, 'stack'],
    ['keyboard up on a phone', { compact: true, lifted: true, above: 600, left: 100 }, 'solo'],
  ])('%s', (_name, input, layout, width?: number) => {
    const result = panelLayout({ ...base, ...input });
    expect(result.layout).toBe(layout);
    expect(result.width).toBe(width);
  });
});

describe('wandering', () => {
  const sequence = (...values: number[]) => () => values.shift() ?? 0.5;

  it('stays within the room, mirroring steps past the ends', () => {
    // a step left from near the edge is mirrored back inside
    expect(wanderCandidates(20, 600, false, sequence(0.1, 0.5))[0]).toBeCloseTo(8 + (270 - 12));
    // a step right past the far end is mirrored back
    expect(wanderCandidates(550, 600, false, sequence(0.9, 0.5))[0]).toBeCloseTo(2 * 608 - 820);
    for (const target of wanderCandidates(300, 100, false)) expect(target).toBeGreaterThanOrEqual(8), expect(target).toBeLessThanOrEqual(108);
  });

  it('tries twice as many places anywhere when urgent', () => {
    const urgent = wanderCandidates(300, 600, true, sequence(0, 1));
    expect(urgent).toHaveLength(12);
    expect(urgent.slice(0, 2)).toEqual([8, 608]);
    expect(wanderCandidates(300, 600, false)).toHaveLength(6);
  });

  it.each([
    ['a stroll', 18, 318, false, 4000],
    ['too short to stroll', 18, 60, false, 0],
    ['an urgent dash', 18, 458, true, 2000],
    ['standing still', 18, 18, true, 0],
  ])('%s', (_name, from, to, urgent, ms) => {
    expect(walkDuration(from, to, urgent)).toBeCloseTo(ms);
  });
});
