import { moveById, movePose, type MoveId } from './moves';
import { blendPose, easeInOutQuad, IDENTITY_POSE, offsetPose, type CameraPose } from './pose';

export const INTRO_SECONDS = 2.6;
const HOLD_BETWEEN_SECONDS = 0.6;
const BLEND_SECONDS = 0.8;
const CLOSING_HOLD_SECONDS = 1;
/** The intro glides in from slightly above and 0.35 behind its target. */
const INTRO_OFFSET = [0, -0.02, -0.35] as const;

export type Segment =
  | { kind: 'intro'; dur: number; to: CameraPose }
  | { kind: 'hold'; dur: number; pose: CameraPose }
  | { kind: 'blend'; dur: number; from: CameraPose; to: CameraPose }
  | { kind: 'move'; dur: number; preset: MoveId };

export interface Timeline {
  segs: Segment[];
  /** Sum of the segment durations, seconds. */
  total: number;
}

export interface TimelineSample {
  pose: CameraPose;
  /** Multiplier of particle size; below 1 only while the intro condenses. */
  splatScale: number;
}

export function buildTimeline(ids: readonly MoveId[], withIntro: boolean): Timeline {
  const segs: Segment[] = [];
  if (withIntro && ids.length > 0) segs.push({ kind: 'intro', dur: INTRO_SECONDS, to: movePose(ids[0], 0) });
  ids.forEach((id, n) => {
    if (n > 0) {
      const end = movePose(ids[n - 1], 1);
      segs.push({ kind: 'hold', dur: HOLD_BETWEEN_SECONDS, pose: end });
      segs.push({ kind: 'blend', dur: BLEND_SECONDS, from: end, to: movePose(id, 0) });
    }
    segs.push({ kind: 'move', dur: moveById(id).dur, preset: id });
  });
  if (withIntro && ids.length > 0) {
    segs.push({ kind: 'hold', dur: CLOSING_HOLD_SECONDS, pose: movePose(ids[ids.length - 1], 1) });
  }
  return { segs, total: segs.reduce((sum, s) => sum + s.dur, 0) };
}

/** Start pose of the particle intro that glides into `to`. */
export function introStart(to: CameraPose): CameraPose {
  return offsetPose(to, INTRO_OFFSET);
}

/** Splat scale while the intro condenses, for normalised intro time u. */
export function introSplatScale(u: number): number {
  return 0.02 + 0.98 * easeInOutQuad(u);
}

function sampleSegment(seg: Segment, u: number): TimelineSample {
  switch (seg.kind) {
    case 'move':
      return { pose: movePose(seg.preset, Math.min(u, 1)), splatScale: 1 };
    case 'blend':
      return { pose: blendPose(seg.from, seg.to, u), splatScale: 1 };
    case 'hold':
      return { pose: seg.pose, splatScale: 1 };
    case 'intro':
      return { pose: blendPose(introStart(seg.to), seg.to, u), splatScale: introSplatScale(u) };
  }
}

/** Pose and splat scale at t seconds; past the end, the last segment's end pose. */
export function sampleTimeline(tl: Timeline, t: number): TimelineSample {
  let r = t;
  for (const seg of tl.segs) {
    if (r <= seg.dur) return sampleSegment(seg, seg.dur === 0 ? 1 : r / seg.dur);
    r -= seg.dur;
  }
  const last = tl.segs[tl.segs.length - 1];
  return { pose: last ? sampleSegment(last, 1).pose : IDENTITY_POSE, splatScale: 1 };
}

/** Loop position of a sequence preview running for `elapsedMs`. */
export function loopTime(tl: Timeline, elapsedMs: number): number {
  return tl.total > 0 ? (elapsedMs / 1000) % tl.total : 0;
}

/** Normalised time of a solo move preview running for `elapsedMs`. */
export function soloPhase(id: MoveId, elapsedMs: number): number {
  return (elapsedMs / 1000 / moveById(id).dur) % 1;
}
