import { describe, expect, it } from 'vitest';
import { PerspectiveCamera, Vector3 } from 'three';
import {
  applyPose, blendPose, buildTimeline, easeInOutQuad, IDENTITY_POSE, MOVES, movePose, poseFov,
  sampleTimeline, shotList, totalLabel, type CameraPose, type MoveId,
} from './index';

const flat = (p: CameraPose) => [...p.pos, p.fovScale, ...(p.look ?? [0, 0, 0]), p.roll ?? 0];
function expectPose(actual: CameraPose, expected: CameraPose, digits = 9) {
  flat(actual).forEach((v, i) => expect(v).toBeCloseTo(flat(expected)[i], digits));
}

describe('moves', () => {
  it('lists fourteen moves in display order', () => {
    expect(MOVES.map((m) => `${m.id}:${m.name}:${m.dur}`).join(' ')).toBe(
      'orbit:环绕:8 push:缓推:6 sweep:横移:6 pedestal:升降:6 arcpush:弧推:7 spiral:螺旋:8 dollyzoom:变焦:6 ' +
        'handheld:手持:8 pan:摇镜:7 tilt:俯仰:7 pendulum:摇臂:7 float:悬浮:10 dutch:侧倾:8 breathe:呼吸:10',
    );
  });

  it.each(MOVES.map((m) => m.id))('%s is a closed loop', (id) => {
    expectPose(movePose(id, 1), movePose(id, 0));
  });

  const starts: [MoveId, CameraPose][] = [
    ['orbit', IDENTITY_POSE], ['push', IDENTITY_POSE], ['spiral', IDENTITY_POSE], ['dollyzoom', IDENTITY_POSE],
    ['pendulum', IDENTITY_POSE], ['float', IDENTITY_POSE], ['breathe', IDENTITY_POSE],
    ['sweep', { pos: [-0.25, 0, 0], fovScale: 1 }],
    ['pedestal', { pos: [0, -0.15, 0], fovScale: 1 }],
    ['arcpush', { pos: [0.22, 0, 0], fovScale: 1 }],
    ['pan', { pos: [0, 0, 0], fovScale: 1, look: [-0.35, 0, 0] }],
    ['tilt', { pos: [0, 0, 0], fovScale: 1, look: [0, -0.22, 0] }],
    ['dutch', { pos: [0, 0, 0], fovScale: 1, roll: -0.105 }],
  ];
  it.each(starts)('%s starts where it should', (id, expected) => {
    expectPose(movePose(id, 0), expected);
  });

  it('handheld starts a few thousandths off the home pose', () => {
    const p = movePose('handheld', 0);
    const off = Math.hypot(...p.pos);
    expect(off).toBeGreaterThan(0.001);
    expect(off).toBeLessThan(0.02);
  });

  it('dollyzoom keeps the focus plane framed', () => {
    const p = movePose('dollyzoom', 0.5);
    expect(p.pos[2]).toBeCloseTo(0.7, 9);
    expect(p.fovScale).toBeCloseTo(1.636, 3);
    expect(poseFov(p.fovScale, 50)).toBeCloseTo(74.7, 1);
  });

  it('reaches the extremes at mid-loop', () => {
    expect(movePose('push', 0.5).pos[2]).toBeCloseTo(0.6, 9);
    expect(movePose('sweep', 0.5).pos[0]).toBeCloseTo(0.25, 9);
    expect(movePose('orbit', 0.25).pos[0]).toBeCloseTo(0.22, 9);
    expect(movePose('dutch', 0.5).roll).toBeCloseTo(0.105, 9);
  });
});

describe('pose operations', () => {
  it('eases in and out symmetrically', () => {
    expect([0, 0.25, 0.5, 0.75, 1].map(easeInOutQuad)).toEqual([0, 0.125, 0.5, 0.875, 1]);
  });

  it('blends with the easing and clamps u', () => {
    const a: CameraPose = { pos: [0, 0, 0], fovScale: 1 };
    const b: CameraPose = { pos: [1, 2, 4], fovScale: 2, look: [1, 0, 0], roll: 1 };
    expectPose(blendPose(a, b, 0.25), { pos: [0.125, 0.25, 0.5], fovScale: 1.125, look: [0.125, 0, 0], roll: 0.125 });
    expectPose(blendPose(a, b, 7), b);
    expectPose(blendPose(a, b, -1), a);
  });

  it('maps move space onto the y-up world camera', () => {
    const cam = new PerspectiveCamera(50, 1.5, 0.1, 1000);
    applyPose(cam, IDENTITY_POSE);
    const dir = cam.getWorldDirection(new Vector3());
    expect(dir.toArray().map((v) => +v.toFixed(9))).toEqual([0, 0, -1]);
    expect(cam.fov).toBeCloseTo(50, 9);

    applyPose(cam, { pos: [0.1, 0.2, 0.3], fovScale: 1, roll: Math.PI / 2 });
    expect(cam.position.toArray()).toEqual([0.1, -0.2, -0.3]);
    expect(cam.up.x).toBeCloseTo(1, 9);
  });
});

describe('timeline', () => {
  it.each([
    [['orbit'], ['intro', 'move', 'hold'], 11.6],
    [['orbit', 'push'], ['intro', 'move', 'hold', 'blend', 'move', 'hold'], 19],
  ] as [MoveId[], string[], number][])('%j has the expected segments and total', (ids, kinds, total) => {
    const tl = buildTimeline(ids, true);
    expect(tl.segs.map((s) => s.kind)).toEqual(kinds);
    expect(tl.total).toBeCloseTo(total, 9);
  });

  it('builds nothing without moves', () => {
    expect(buildTimeline([], true)).toEqual({ segs: [], total: 0 });
  });

  it('labels the total in whole seconds', () => {
    expect(totalLabel(['push'])).toBe('总长 ≈ 10s');
    expect(totalLabel(['orbit', 'push'])).toBe('总长 ≈ 19s');
  });

  it('samples segment ends and the time past the end', () => {
    const tl = buildTimeline(['sweep', 'push'], true);
    const intro = sampleTimeline(tl, 0);
    expectPose(intro.pose, { pos: [-0.25, -0.02, -0.35], fovScale: 1 });
    expect(intro.splatScale).toBeCloseTo(0.02, 9);
    const introEnd = sampleTimeline(tl, 2.6);
    expectPose(introEnd.pose, movePose('sweep', 0));
    expect(introEnd.splatScale).toBe(1);
    // end of sweep (2.6 + 6), end of the blend (… + 0.6 + 0.8) is push at 0
    expectPose(sampleTimeline(tl, 8.6).pose, movePose('sweep', 1));
    expectPose(sampleTimeline(tl, 10).pose, movePose('push', 0));
    expectPose(sampleTimeline(tl, 13).pose, movePose('push', 0.5));
    const past = sampleTimeline(tl, tl.total + 5);
    expectPose(past.pose, movePose('push', 1));
    expect(past.splatScale).toBe(1);
  });
});

describe('shot list', () => {
  it.each([
    [[{ p: 'pan', k: 1 }], ['orbit'], 'push', ['pan']],
    [[], ['orbit', 'tilt'], 'push', ['orbit', 'tilt']],
    [[], [], 'push', ['push']],
    [[], [], 'free', []],
  ] as const)('sequence %j, ticked %j, live %s', (seq, ticked, live, expected) => {
    expect(shotList(seq, ticked, live)).toEqual(expected);
  });
});
