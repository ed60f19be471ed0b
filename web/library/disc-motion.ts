// Arithmetic of the disc shelf: a damped spring on a continuous disc
// position, drag with rubber band, release momentum, wheel, and each disc's
// place on the stage. No DOM here.

export const REST_EPSILON = 5e-4;
const STIFFNESS = 70;
const DAMPING = 15;
const MAX_DT = 0.05;
const FIRST_DT = 0.016;
const RUBBER_BAND = 0.35;
const MAX_RELEASE_SPEED = 10;
const MOMENTUM = 0.08;
const MAX_THROW = 0.6;
const FRESH_SAMPLE_MS = 80;
const SAMPLE_WINDOW_MS = 100;
export const WHEEL_STEP = 340;
export const WHEEL_SNAP_MS = 140;
export const AXIS_LOCK_PX = 6;
export const MOUNT_RADIUS = 4;
export const START_POSITION = -3.2;

export interface Motion {
  p: number;
  v: number;
  target: number;
  spin: number;
}

export const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

export function clampIndex(index: number, count: number): number {
  return clamp(index, 0, Math.max(0, count - 1));
}

export function atRest(m: Motion, held: boolean): boolean {
  return !held && Math.abs(m.target - m.p) < REST_EPSILON && Math.abs(m.v) < REST_EPSILON;
}

/** Frame time step in seconds: capped, and a fixed step on the first frame. */
export function frameDt(now: number, last: number | null): number {
  return last === null ? FIRST_DT : Math.min(MAX_DT, (now - last) / 1000);
}

/** Advances the spring (unless held) and the slow spin by one frame. */
export function stepMotion(m: Motion, dt: number, held: boolean, reduced: boolean): void {
  if (reduced) {
    m.p = m.target;
    m.v = 0;
  } else if (!held) {
    m.v += ((m.target - m.p) * STIFFNESS - DAMPING * m.v) * dt;
    m.p += m.v * dt;
  }
  if (!reduced) m.spin += 9 * dt + m.v * dt * 60;
}

/** Discs mounted around the position: at most nine. */
export function mountedRange(p: number, count: number): [number, number] {
  return [Math.max(0, Math.floor(p) - MOUNT_RADIUS), Math.min(count - 1, Math.ceil(p) + MOUNT_RADIUS)];
}

/** Position while dragging: overshoot beyond either end is reduced to about a third. */
export function dragPosition(start: number, dx: number, spacing: number, count: number): number {
  const raw = start - dx / spacing;
  const last = Math.max(0, count - 1);
  if (raw < 0) return raw * RUBBER_BAND;
  if (raw > last) return last + (raw - last) * RUBBER_BAND;
  return raw;
}

export function dragSpacing(k: number): number {
  return Math.max(40, 250 * k);
}

export interface Sample {
  t: number;
  p: number;
}

/** Velocity in discs per second from the samples of the last 100 ms. */
export function sampleVelocity(samples: Sample[], now: number): number {
  const recent = samples.filter((s) => now - s.t <= SAMPLE_WINDOW_MS);
  if (recent.length < 2) return 0;
  const first = recent[0];
  const last = recent[recent.length - 1];
  const seconds = (last.t - first.t) / 1000;
  return seconds > 0 ? (last.p - first.p) / seconds : 0;
}

/** Where a released drag settles, with the velocity it keeps. */
export function releaseMotion(p: number, velocity: number, lastSampleAge: number, count: number): { v: number; target: number } {
  const v = lastSampleAge < FRESH_SAMPLE_MS ? clamp(velocity, -MAX_RELEASE_SPEED, MAX_RELEASE_SPEED) : 0;
  return { v, target: clampIndex(Math.round(p + clamp(MOMENTUM * v, -MAX_THROW, MAX_THROW)), count) };
}

/** Whether a wheel turn at an end should be left to the page. */
export function wheelPassesThrough(target: number, delta: number, count: number): boolean {
  return (delta < 0 && target <= 0) || (delta > 0 && target >= count - 1);
}

export function wheelDelta(dx: number, dy: number): number {
  return Math.abs(dx) > Math.abs(dy) ? dx : dy;
}

export interface DiscPlacement {
  transform: string;
  zIndex: number;
  opacity: number;
  lift: number;
}

export function stageScale(w: number, h: number): number {
  return Math.min(w / 1100, h / 520);
}

export function discSize(k: number): number {
  return 300 * k;
}

/** Placement of disc i on a w × h stage at position p. */
export function placeDisc(i: number, m: Motion, w: number, h: number, reduced: boolean): DiscPlacement {
  const k = stageScale(w, h);
  const size = discSize(k);
  const l = i - m.p;
  const c = Math.abs(l);
  const scale = clamp(1 + 0.15 * l - 0.03 * c, 0.42, 1.5);
  const tilt = 34 + 12 * Math.min(c, 1.6);
  const own = reduced ? -40 * l : m.spin * (1 + (i % 3) * 0.15) - 40 * l;
  const x = 0.5 * w + 250 * l * k - size / 2;
  const y = 0.5 * h - 54 * l * k + 5 * l * l * k - size / 2;
  return {
    transform:
      `translate(${x.toFixed(2)}px, ${y.toFixed(2)}px) scale(${scale.toFixed(4)}) perspective(${(900 * k).toFixed(1)}px) ` +
      `rotateZ(-24deg) rotateX(${tilt.toFixed(2)}deg) rotateZ(${own.toFixed(2)}deg)`,
    zIndex: Math.round(200 - 20 * c) + (l > 0 ? 6 : 0),
    opacity: c <= 3.2 ? 1 : Math.max(0, 1 - (c - 3.2) / 0.8),
    lift: c === 0 ? 1 : Math.max(0, 1 - c),
  };
}
