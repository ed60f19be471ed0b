import { describe, expect, it } from 'vitest';
import { EdgeSpring, integrateSpring, ScalarSpring, springCoefficients } from './springs';

function settle(step: (dt: number) => boolean, dt = 1 / 60, limit = 600): number {
  let frames = 0;
  while (step(dt) && frames < limit) frames++;
  return frames;
}

describe('scalar spring', () => {
  it('derives stiffness and damping from period and ratio', () => {
    const { k, c } = springCoefficients({ period: 0.5, damping: 1 });
    expect(k).toBeCloseTo((4 * Math.PI) ** 2);
    expect(c).toBeCloseTo(8 * Math.PI);
  });

  it('sub-steps large frames so a long frame equals many short ones', () => {
    const [x1] = integrateSpring(0, 0, 1, 200, 20, 1 / 30);
    let state: [number, number] = [0, 0];
    for (let i = 0; i < 8; i++) state = integrateSpring(state[0], state[1], 1, 200, 20, 1 / 240);
    expect(x1).toBeCloseTo(state[0], 10);
  });

  it.each([
    [0, 1],
    [0, 500],
    [1, 0],
  ])('from %s settles on %s and snaps exactly', (from, to) => {
    const spring = new ScalarSpring(from);
    spring.target = to;
    const frames = settle((dt) => spring.step(dt));
    expect(frames).toBeLessThan(600);
    expect(spring.value).toBe(to);
    expect(spring.velocity).toBe(0);
  });

  it('rest bound scales with a large target but not below 0.001', () => {
    const big = new ScalarSpring(1000);
    big.target = 1000;
    big.value = 1000.5; // within 0.001 × 1000
    expect(big.atRest).toBe(true);
    const small = new ScalarSpring(0);
    small.value = 0.002;
    expect(small.atRest).toBe(false);
    small.value = 0.0009;
    small.velocity = 0.011; // speed above ten times the bound
    expect(small.atRest).toBe(false);
  });
});

describe('edge spring', () => {
  it('stretches toward the goal: the leading edge moves first', () => {
    const pill = new EdgeSpring({ left: 0, right: 100 });
    pill.target = { left: 300, right: 400 };
    pill.step(1 / 30);
    expect(pill.right - 100).toBeGreaterThan(pill.left - 0);
    expect(pill.width).toBeGreaterThan(100);
    expect(pill.squash).toBeLessThan(1);
    expect(pill.squash).toBeGreaterThanOrEqual(0.86);
  });

  it('leads with the left edge when travelling left', () => {
    const pill = new EdgeSpring({ left: 300, right: 400 });
    pill.target = { left: 0, right: 100 };
    pill.step(1 / 30);
    expect(300 - pill.left).toBeGreaterThan(400 - pill.right);
  });

  it('settles within 0.05 px and snaps', () => {
    const pill = new EdgeSpring({ left: 0, right: 80 });
    pill.target = { left: 120, right: 220 };
    expect(settle((dt) => pill.step(dt))).toBeLessThan(600);
    expect([pill.left, pill.right, pill.leftVelocity, pill.rightVelocity]).toEqual([120, 220, 0, 0]);
  });

  it.each([
    ['inside the range', 200, 150],
    ['30 px past the end', 480, 500 + 30 / 3 - 100],
    ['55 px before the start', -5, -55 / 3],
  ])('dragging %s keeps the width and a third of the overshoot', (_, center, left) => {
    const pill = new EdgeSpring({ left: 0, right: 100 });
    pill.place(center, 100, 0, 500);
    expect(pill.left).toBeCloseTo(left);
    expect(pill.width).toBeCloseTo(100);
  });

  it('estimates edge speeds as 60 × the last change', () => {
    const pill = new EdgeSpring({ left: 0, right: 100 });
    pill.place(60, 100, 0, 1000);
    expect(pill.leftVelocity).toBeCloseTo(600);
    expect(pill.rightVelocity).toBeCloseTo(600);
  });
});
