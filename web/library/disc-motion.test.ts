import { describe, expect, it } from 'vitest';
import {
  atRest,
  dragPosition,
  frameDt,
  mountedRange,
  placeDisc,
  releaseMotion,
  sampleVelocity,
  stepMotion,
  wheelPassesThrough,
  type Motion,
} from './disc-motion';

/** Runs the spring at 60 frames per second until it rests; returns the path. */
function settle(m: Motion): number[] {
  const path: number[] = [];
  for (let i = 0; i < 600 && !atRest(m, false); i++) {
    stepMotion(m, 1 / 60, false, false);
    path.push(m.p);
  }
  return path;
}

describe('disc shelf motion', () => {
  it('a flick of one disc width at velocity 10 lands at most one disc further and settles there', () => {
    const count = 10;
    const p = dragPosition(2, -100, 100, count); // one disc width
    expect(p).toBe(3);
    const { v, target } = releaseMotion(p, 10, 10, count);
    expect(target).toBe(4);
    const m: Motion = { p, v, target, spin: 0 };
    const path = settle(m);
    expect(atRest(m, false)).toBe(true);
    expect(Math.max(...path)).toBeLessThan(target + 0.5);
    expect(Math.round(m.p)).toBe(4);
  });

  it.each([
    ['fresh sample keeps clamped speed', 25, 50, 10, 3],
    ['stale sample drops the speed', 25, 90, 0, 2],
    ['backwards throw is clamped too', -40, 10, -10, 1],
  ])('release: %s', (_n, velocity, age, v, target) => {
    expect(releaseMotion(2, velocity, age, 10)).toEqual({ v, target });
  });

  it('overshoot past the first stretches about a third and springs back to it', () => {
    const p = dragPosition(0, 300, 100, 5); // three discs beyond the first
    expect(p).toBeCloseTo(-1.05);
    const { target } = releaseMotion(p, 0, 200, 5);
    expect(target).toBe(0);
    const m: Motion = { p, v: 0, target, spin: 0 };
    settle(m);
    expect(m.p).toBeCloseTo(0, 3);
  });

  it('overshoot past the last is rubber-banded the same way', () => {
    expect(dragPosition(4, -200, 100, 5)).toBeCloseTo(4.7);
  });

  it.each([
    [0, 20, [0, 4]],
    [7.5, 20, [3, 12]],
    [19, 20, [15, 19]],
    [-3.2, 20, [0, 1]],
  ])('mounts at most nine discs around %f', (p, count, range) => {
    expect(mountedRange(p, count)).toEqual(range);
  });

  it('measures velocity over the last 100 ms only', () => {
    const samples = [
      { t: 0, p: 0 },
      { t: 900, p: 1 },
      { t: 1000, p: 2 },
    ];
    expect(sampleVelocity(samples, 1000)).toBeCloseTo(10);
  });

  it.each([
    [0, -1, 5, true],
    [0, 1, 5, false],
    [4, 1, 5, true],
    [2, -1, 5, false],
  ])('wheel at target %d delta %d passes to the page: %s', (target, delta, count, passes) => {
    expect(wheelPassesThrough(target, delta, count)).toBe(passes);
  });

  it('caps the frame step and uses a fixed first step', () => {
    expect(frameDt(1000, null)).toBe(0.016);
    expect(frameDt(1500, 1000)).toBe(0.05);
    expect(frameDt(1010, 1000)).toBeCloseTo(0.01);
  });

  it('reduced motion jumps to the target and does not spin', () => {
    const m: Motion = { p: -3.2, v: 0, target: 2, spin: 0 };
    stepMotion(m, 0.016, false, true);
    expect(m).toEqual({ p: 2, v: 0, target: 2, spin: 0 });
  });

  it('places the centre disc in the middle on top and fades far discs', () => {
    const m: Motion = { p: 2, v: 0, target: 2, spin: 0 };
    const centre = placeDisc(2, m, 1100, 520, true);
    expect(centre.transform.startsWith('translate(400.00px, 110.00px) scale(1.0000)')).toBe(true);
    expect([centre.zIndex, centre.lift, centre.opacity]).toEqual([200, 1, 1]);
    expect(placeDisc(3, m, 1100, 520, true).zIndex).toBe(186);
    expect(placeDisc(1, m, 1100, 520, true).zIndex).toBe(180);
    expect(placeDisc(6, m, 1100, 520, true).opacity).toBeCloseTo(0);
  });
});
