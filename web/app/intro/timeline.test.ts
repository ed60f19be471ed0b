import { describe, expect, it } from 'vitest';
import {
  INTRO,
  SQUARES,
  autoEndDelay,
  cubicBezier,
  debugLine,
  keySkips,
  landingTransform,
  skipOutcome,
  squarePose,
  stageScale,
  stretch,
  tooLateToStart,
  wheelSkips,
  type MarkGeometry,
} from './timeline';
import { tilesBounds } from './glass/renderer';

describe('intro timeline', () => {
  it('derives its times from base values × 1.35', () => {
    expect([stretch(5800), stretch(6650), stretch(500), stretch(90)]).toEqual([INTRO.ready, INTRO.complete, SQUARES[0].delay, 122]);
    expect(INTRO.land).toBe(INTRO.complete + INTRO.hold);
    expect(SQUARES.map((s) => s.delay)).toEqual([675, 918, 1161, 1404]);
  });

  it.each([
    ['a key at 3 s leaves', 'play', 3000, false, 'leave'],
    ['a key at 8 s lands', 'play', 8000, false, 'land'],
    ['exactly at ready lands', 'play', INTRO.ready, false, 'land'],
    ['just before ready leaves', 'play', INTRO.ready - 1, false, 'leave'],
    ['reduced motion always leaves', 'play', 9000, true, 'leave'],
    ['a second skip while leaving does nothing', 'leaving', 9000, false, 'ignore'],
    ['nothing before the page is visible', 'waiting', 0, false, 'ignore'],
  ] as const)('skip: %s', (_, phase, elapsed, reduced, outcome) => {
    expect(skipOutcome(phase, elapsed, reduced)).toBe(outcome);
  });

  it('ends by itself at the landing time, or early under reduced motion, never with a negative wait', () => {
    expect(autoEndDelay(0, false)).toBe(10178);
    expect(autoEndDelay(2000, false)).toBe(8178);
    expect(autoEndDelay(400, true)).toBe(3000);
    expect(autoEndDelay(20000, false)).toBe(0);
  });

  it('is skipped when it could only start after the safety limit', () => {
    expect(tooLateToStart(INTRO.safety)).toBe(false);
    expect(tooLateToStart(INTRO.safety + 1)).toBe(true);
  });

  it.each([
    [{ key: 'Escape' }, true],
    [{ key: ' ' }, true],
    [{ key: 'r', ctrlKey: true }, false],
    [{ key: 'r', metaKey: true }, false],
    [{ key: 'ArrowLeft', altKey: true }, false],
    [{ key: 'F5' }, false],
    [{ key: 'F11' }, false],
    [{ key: 'F12' }, false],
    [{ key: 'F1' }, true],
  ])('key %o skips: %s', (key, skips) => {
    expect(keySkips({ metaKey: false, ctrlKey: false, altKey: false, ...key })).toBe(skips);
  });

  it('takes a wheel gesture only past 24 pixels', () => {
    expect(wheelSkips(0, 24)).toBe(false);
    expect(wheelSkips(-13, 12)).toBe(true);
  });

  it('magnifies the stage by window size', () => {
    const cases: [number, number, number][] = [
      [1920, 1080, 4],
      [1280, 800, 3.5],
      [1000, 800, 2.6],
      [700, 900, 2.2],
      [340, 700, 1.95],
      [1280, 500, 2.2],
      [700, 500, 2.2],
    ];
    for (const [w, h, scale] of cases) expect([w, h, stageScale(w, h)]).toEqual([w, h, scale]);
  });

  it('writes the debug line', () => {
    const base = { reduced: false, phase: 'play', elapsed: 1234.4, width: 1280, height: 800 } as const;
    expect(debugLine(base)).toBe('开屏调试 · 减少动态效果:关 · 阶段:play · 1234ms · 1280×800');
    expect(debugLine({ ...base, reduced: true, phase: 'leaving', skip: '滚轮' })).toBe(
      '开屏调试 · 减少动态效果:开 · 阶段:leaving · 1234ms · 跳过:滚轮 · 1280×800',
    );
  });
});

describe('easing', () => {
  it('follows CSS cubic-bezier end points and known values', () => {
    const linear = cubicBezier(0, 0, 1, 1);
    const ease = cubicBezier(0.25, 0.1, 0.25, 1);
    expect([linear(-1), linear(0.3), linear(2)].map((v) => +v.toFixed(4))).toEqual([0, 0.3, 1]);
    expect(ease(0.5)).toBeCloseTo(0.8024, 3);
    const steep = cubicBezier(0.16, 1, 0.3, 1);
    for (let t = 0.05; t < 1; t += 0.05) expect(steep(t)).toBeGreaterThan(steep(t - 0.05));
  });
});

describe('landing flight', () => {
  it('moves and scales the lockup so it covers the target exactly', () => {
    const lockup = { left: 470, top: 352, width: 325, height: 94.5 };
    const target = { left: 26, top: 19.5, width: 92.9, height: 27 };
    const move = landingTransform(lockup, target)!;
    const land = (x: number, y: number) => [move.x + move.scale * x, move.y + move.scale * y];
    expect(land(lockup.left, lockup.top)).toEqual([target.left, target.top]);
    const [right, bottom] = land(lockup.left + lockup.width, lockup.top + lockup.height);
    expect(right).toBeCloseTo(target.left + target.width, 9);
    expect(bottom).toBeCloseTo(target.top + target.height, 1);
  });

  it('refuses a zero-width lockup or target', () => {
    expect(landingTransform({ left: 0, top: 0, width: 0 }, { left: 1, top: 1, width: 10 })).toBeNull();
    expect(landingTransform({ left: 0, top: 0, width: 10 }, { left: 1, top: 1, width: 0 })).toBeNull();
  });
});

describe('glass tiles', () => {
  const mark: MarkGeometry = { cx: 640, cy: 400, scale: 3.5, lx: -13.5, ly: -13.5, size: 27, slide: -40 };

  it('start at their offsets, invisible, and settle on their places in the mark', () => {
    const first = SQUARES[0];
    const before = squarePose(first, 0, mark);
    expect(before.opacity).toBe(0);
    expect(before.rotation).toBe(first.rotation);
    const settled = squarePose(first, INTRO.complete, mark);
    const a = mark.size / 64;
    expect(settled.x).toBeCloseTo(mark.cx + mark.scale * (mark.slide + mark.lx + (first.x + 4.5) * a), 6);
    expect(settled.y).toBeCloseTo(mark.cy + mark.scale * (mark.ly + (first.y + 4.5) * a), 6);
    expect(settled.half).toBeCloseTo(4.5 * mark.scale * a, 6);
    expect(settled.rotation).toBeCloseTo(0, 9);
    expect(settled.opacity).toBe(first.opacity);
  });

  it('fade out over 260 ms after leaving', () => {
    const square = SQUARES[3];
    expect(squarePose(square, 9000, mark, 9000).opacity).toBe(square.opacity);
    expect(squarePose(square, 9130, mark, 9000).opacity).toBeCloseTo(square.opacity / 2, 6);
    expect(squarePose(square, 9300, mark, 9000).opacity).toBe(0);
  });

  it('draw only inside the bounds of the visible tiles', () => {
    const poses = SQUARES.map((s) => squarePose(s, INTRO.complete, mark));
    const box = tilesBounds(poses, 2, 1600);
    for (const p of poses) {
      expect(p.x * 2).toBeGreaterThan(box.x);
      expect(p.x * 2).toBeLessThan(box.x + box.width);
      expect(1600 - p.y * 2).toBeGreaterThan(box.y);
      expect(1600 - p.y * 2).toBeLessThan(box.y + box.height);
    }
    expect(box.width).toBeLessThan(400);
    expect(tilesBounds(SQUARES.map((s) => squarePose(s, 0, mark)), 2, 1600).width).toBe(0);
  });
});
