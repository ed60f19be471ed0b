import { easeInOutQuad, FOCUS_DISTANCE, type CameraPose } from './pose';

export const MOVE_IDS = [
  'orbit', 'push', 'sweep', 'pedestal', 'arcpush', 'spiral', 'dollyzoom',
  'handheld', 'pan', 'tilt', 'pendulum', 'float', 'dutch', 'breathe',
] as const;
export type MoveId = (typeof MOVE_IDS)[number];

export interface Move {
  id: MoveId;
  name: string;
  /** Duration of one pass in seconds. */
  dur: number;
}

const NAMES_AND_DURATIONS: Record<MoveId, [string, number]> = {
  orbit: ['环绕', 8],
  push: ['缓推', 6],
  sweep: ['横移', 6],
  pedestal: ['升降', 6],
  arcpush: ['弧推', 7],
  spiral: ['螺旋', 8],
  dollyzoom: ['变焦', 6],
  handheld: ['手持', 8],
  pan: ['摇镜', 7],
  tilt: ['俯仰', 7],
  pendulum: ['摇臂', 7],
  float: ['悬浮', 10],
  dutch: ['侧倾', 8],
  breathe: ['呼吸', 10],
};

/** The fourteen moves in display order. */
export const MOVES: readonly Move[] = MOVE_IDS.map((id) => ({
  id,
  name: NAMES_AND_DURATIONS[id][0],
  dur: NAMES_AND_DURATIONS[id][1],
}));

const BY_ID = new Map(MOVES.map((m) => [m.id, m]));

export function isMoveId(id: string): id is MoveId {
  return BY_ID.has(id as MoveId);
}

export function moveById(id: MoveId): Move {
  return BY_ID.get(id)!;
}

type Formula = (t: Easings) => CameraPose;

/** Easings of one normalised time t: θ = 2πt, swing s and centred swing c. */
interface Easings {
  th: number;
  s: number;
  c: number;
}

const { sin, cos } = Math;
const pose = (x: number, y: number, z: number, extra: Partial<CameraPose> = {}): CameraPose => ({
  pos: [x, y, z],
  fovScale: 1,
  ...extra,
});

const FORMULAS: Record<MoveId, Formula> = {
  orbit: ({ th }) => pose(0.22 * sin(th), 0, 0.07 * (1 - cos(th))),
  push: ({ s }) => pose(0, 0, 0.6 * s),
  sweep: ({ c }) => pose(0.25 * c, 0, 0),
  pedestal: ({ c }) => pose(0, 0.15 * c, 0),
  arcpush: ({ s }) => pose(0.22 * (1 - s), -0.05 * s, 0.45 * s),
  spiral: ({ th, s }) => pose(sin(th) * (0.18 - 0.1 * s), -0.04 * s, 0.05 * (1 - cos(th)) + 0.35 * s),
  dollyzoom: ({ s }) => {
    const d = FOCUS_DISTANCE - 0.7 * s;
    return pose(0, 0, FOCUS_DISTANCE - d, { fovScale: FOCUS_DISTANCE / d });
  },
  handheld: ({ th, s }) =>
    pose(
      0.013 * sin(2 * th) + 0.007 * sin(5 * th + 1.3),
      0.011 * sin(3 * th + 0.7) + 0.006 * sin(7 * th + 2.1),
      0.08 * s + 0.01 * sin(th + 0.4),
      { look: [0.02 * sin(th + 2) + 0.012 * sin(4 * th), 0.018 * sin(2 * th + 0.9), 0] },
    ),
  pan: ({ c }) => pose(0, 0, 0, { look: [0.35 * c, 0, 0] }),
  tilt: ({ c }) => pose(0, 0, 0, { look: [0, 0.22 * c, 0] }),
  pendulum: ({ th }) => {
    const phi = 0.45 * sin(th);
    return pose(0.35 * sin(phi), 0, 0.35 * (1 - cos(phi)));
  },
  float: ({ th }) => pose(0.12 * sin(th), 0.06 * sin(2 * th), 0.04 * (1 - cos(th))),
  dutch: ({ s, c }) => pose(0, 0, 0.15 * s, { roll: 0.105 * c }),
  breathe: ({ s }) => pose(0, -0.015 * s, 0.1 * s),
};

/** Pose of a move at normalised time t in [0, 1]; every move is a closed loop. */
export function movePose(id: MoveId, t: number): CameraPose {
  const th = 2 * Math.PI * t;
  const s = easeInOutQuad((1 - cos(th)) / 2);
  return FORMULAS[id]({ th, s, c: 2 * s - 1 });
}
