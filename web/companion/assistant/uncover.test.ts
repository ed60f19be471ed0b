import { describe, expect, it } from 'vitest';
import { planUncover, type Box, type UncoverScene } from './uncover';

const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, right: left + width, bottom: top + height });

// A 1280 × 800 window with the figure (190 × 254) in its corner, 18 from the right.
const figure = box(1280 - 18 - 190, 800 - 16 - 254, 190, 254);
const scene = (control: Box, more: Partial<UncoverScene> = {}): UncoverScene => ({
  control,
  parts: [figure],
  right: 18,
  viewportWidth: 1280,
  sideLayout: false,
  roomAbove: 500,
  barBottom: 60,
  reducedMotion: false,
  ...more,
});

// The figure dragged 400 pixels from the right edge.
const awayFromEdge = { right: 400, parts: [box(1280 - 400 - 190, 530, 190, 254)] };

describe('uncovering a control', () => {
  it.each<[string, UncoverScene, ReturnType<typeof planUncover>]>([
    ['nothing covers a control far away', scene(box(100, 100, 80, 30)), { kind: 'clear' }],
    ['a wide bar counts by its middle only', scene(box(0, 600, 1100, 40)), { kind: 'clear' }],
    ['the figure moves right of a control with room there', scene(box(700, 600, 80, 30), awayFromEdge), { kind: 'move', right: 8, durationMs: 260, stack: false }],
    ['the figure moves left of a control at the right edge', scene(box(1150, 600, 100, 30)), { kind: 'move', right: 1280 - 190 - 8, durationMs: 638, stack: false }],
    ['reduced motion moves at once', scene(box(700, 600, 80, 30), { ...awayFromEdge, reducedMotion: true }), { kind: 'move', right: 8, durationMs: 0, stack: false }],
  ])('%s', (_, input, plan) => {
    expect(planUncover(input)).toEqual(plan);
  });

  it('forces the side panel into a stack when that makes room', () => {
    const panel = box(1280 - 18 - 190 - 10 - 348, 300, 348, 480);
    const control = box(400, 600, 500, 40);
    const input = scene(control, { parts: [figure, panel], sideLayout: true, roomAbove: 320, viewportWidth: 1280 });
    expect(planUncover(input)).toEqual({ kind: 'move', right: 8, durationMs: 260, stack: true });
    expect(planUncover({ ...input, sideLayout: false })).toMatchObject({ kind: 'scroll' });
  });

  it('scrolls the control between the bar and the mascot, or fails without room', () => {
    const narrow = { viewportWidth: 400, parts: [box(400 - 18 - 190, 530, 190, 254)], control: box(150, 600, 120, 40) };
    const plan = planUncover(scene(narrow.control, narrow));
    // the control's centre (620) goes to the middle of 68…530
    expect(plan).toEqual({ kind: 'scroll', by: 620 - 299 });
    expect(planUncover(scene(box(150, 600, 120, 500), { ...narrow, control: box(150, 600, 120, 500) }))).toEqual({ kind: 'fail' });
  });
});
