import { describe, expect, it } from 'vitest';
import { FrameGovernor, targetFrameMs, type GovernorStep } from './frame-governor';

/** Feeds `ms` intervals until their sum passes `totalMs`; returns the steps taken. */
function run(g: FrameGovernor, ms: number, totalMs: number, mayStepDown = true): GovernorStep[] {
  const steps: GovernorStep[] = [];
  for (let t = 0; t <= totalMs; t += ms) {
    const step = g.feed(ms, mayStepDown);
    if (step) steps.push(step);
  }
  return steps;
}

describe('frame governor', () => {
  it.each([
    [undefined, 1000 / 60],
    [30, 1000 / 30],
    [240, 1000 / 120],
  ])('targets the frame time of cap %s', (fps, ms) => {
    expect(targetFrameMs(fps)).toBeCloseTo(ms);
  });

  it('lowers the ratio in 0.25 steps after 1.5 s of slow frames, then the detail', () => {
    const g = new FrameGovernor(1000 / 60, 2, 1.6, 2);
    expect(run(g, 40, 1600)).toEqual([{ kind: 'ratio', ratio: 1.75 }]);
    expect(run(g, 40, 1600)).toEqual([{ kind: 'ratio', ratio: 1.6 }]);
    expect(run(g, 40, 1600)).toEqual([{ kind: 'detail-down' }]);
    expect(g.sampleCount).toBeLessThan(90);
  });

  it('keeps the detail when it may not step down', () => {
    const g = new FrameGovernor(1000 / 60, 1, 1, 1);
    expect(run(g, 40, 5000, false)).toEqual([]);
  });

  it('raises the ratio after 4 s of fast frames, never above the top', () => {
    const g = new FrameGovernor(1000 / 60, 1.5, 0.75, 1.1);
    expect(run(g, 10, 4100)).toEqual([{ kind: 'ratio', ratio: 1.35 }]);
    expect(run(g, 10, 4100)).toEqual([{ kind: 'ratio', ratio: 1.5 }]);
    expect(run(g, 10, 4100)).toEqual([]);
  });

  it('resets both totals on an in-between frame', () => {
    const g = new FrameGovernor(1000 / 60, 2, 1, 2);
    const steps = [...Array(100)].flatMap((_, i) => g.feed(i % 10 === 9 ? 17 : 40, true) ?? []);
    expect(steps).toEqual([]);
  });

  it.each([
    ['90 fast samples at the top ratio', 90, 10, 2, true],
    ['too few samples', 89, 10, 2, false],
    ['a slow 90th percentile', 90, 19, 2, false],
    ['below the top ratio', 90, 10, 1.5, false],
  ])('allows the next detail level with %s: %s', (_name, count, ms, ratio, ready) => {
    const g = new FrameGovernor(1000 / 60, 2, 1, ratio);
    for (let i = 0; i < count; i++) g.feed(ms, true);
    g.ratio = ratio;
    expect(g.readyForUpgrade()).toBe(ready);
    expect(g.sampleCount).toBe(ready ? 0 : count);
  });
});
