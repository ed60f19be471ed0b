// The figure at run time: parameter values worked out each update from the
// idle motion, the playing motion, the expressions, the gaze and the hooks
// run before each update, then drawn by whale-draw.
import type { Figure, Motion, Track } from './figure-file';

const FADE_SECONDS = 0.3;
const smooth = (x: number) => x * x * (3 - 2 * x);

/** A track's value at `time`, eased between keyframes and held past the ends. */
export function trackValue(track: Track, time: number): number {
  if (track.length === 0) return 0;
  if (time <= track[0][0]) return track[0][1];
  for (let i = 1; i < track.length; i += 1) {
    const [t1, v1] = track[i];
    if (time <= t1) {
      const [t0, v0] = track[i - 1];
      return v0 + (v1 - v0) * smooth(t1 > t0 ? (time - t0) / (t1 - t0) : 1);
    }
  }
  return track[track.length - 1][1];
}

interface Playing {
  motion: Motion;
  priority: number;
  started: number;
}

export class WhaleModel {
  readonly figure: Figure;
  readonly values: Record<string, number> = {};
  private playing: Playing | null = null;
  private expression: string | null = null;
  private readonly expressionWeights = new Map<string, number>();
  private readonly hooks = new Set<(dt: number) => void>();
  private gaze = { x: 0, y: 0, targetX: 0, targetY: 0 };
  private nextBlink = 1.5;
  private clock = 0;

  constructor(figure: Figure, private readonly random: () => number = Math.random) {
    this.figure = figure;
    this.resetValues();
  }

  /** Plays a motion unless one of higher priority is still running. */
  playMotion(group: string, index: number, priority: number): boolean {
    const motion = this.figure.motions[group]?.[index];
    if (!motion) return false;
    const current = this.playing;
    if (current && this.clock - current.started < current.motion.duration && current.priority > priority) return false;
    this.playing = { motion, priority, started: this.clock };
    return true;
  }

  /** A named expression, or none; an unknown name throws like a missing asset. */
  setExpression(name: string | null): void {
    if (name !== null && !this.figure.expressions[name]) throw new Error(`no expression ${name}`);
    this.expression = name;
    if (name !== null && !this.expressionWeights.has(name)) this.expressionWeights.set(name, 0);
  }

  /** Looks toward a point given relative to the head, each axis in −1…1. */
  focus(x: number, y: number): void {
    this.gaze.targetX = Math.max(-1, Math.min(1, x));
    this.gaze.targetY = Math.max(-1, Math.min(1, y));
  }

  beforeUpdate(hook: (dt: number) => void): () => void {
    this.hooks.add(hook);
    return () => this.hooks.delete(hook);
  }

  update(dt: number): void {
    this.clock += dt;
    this.resetValues();
    this.applyMotion(this.figure.motions.Idling[0], this.clock, 1);
    this.applyPlaying();
    this.applyExpressions(dt);
    this.applyLife(dt);
    for (const hook of [...this.hooks]) hook(dt);
    this.clampValues();
  }

  private resetValues(): void {
    for (const [id, range] of Object.entries(this.figure.parameters)) this.values[id] = range.default ?? 0;
  }

  private applyMotion(motion: Motion, time: number, weight: number): void {
    const at = motion.loop ? time % motion.duration : time;
    for (const [id, track] of Object.entries(motion.tracks)) {
      const value = this.values[id] ?? 0;
      this.values[id] = value + (trackValue(track, at) - value) * weight;
    }
  }

  private applyPlaying(): void {
    const playing = this.playing;
    if (!playing) return;
    const elapsed = this.clock - playing.started;
    const { duration } = playing.motion;
    if (elapsed >= duration) {
      this.playing = null;
      return;
    }
    const weight = Math.min(1, elapsed / FADE_SECONDS, (duration - elapsed) / FADE_SECONDS);
    this.applyMotion(playing.motion, elapsed, weight);
  }

  private applyExpressions(dt: number): void {
    for (const [name, weight] of this.expressionWeights) {
      const next = name === this.expression ? Math.min(1, weight + dt / FADE_SECONDS) : weight - dt / FADE_SECONDS;
      if (next <= 0) {
        this.expressionWeights.delete(name);
        continue;
      }
      this.expressionWeights.set(name, next);
      for (const [id, target] of Object.entries(this.figure.expressions[name])) {
        const value = this.values[id] ?? 0;
        this.values[id] = value + (target - value) * smooth(next);
      }
    }
  }

  /** Breathing, blinking and the gaze. */
  private applyLife(dt: number): void {
    const v = this.values;
    v.ParamBreath = (1 - Math.cos((this.clock / 3.4) * 2 * Math.PI)) / 2;
    if (this.clock >= this.nextBlink) {
      const phase = (this.clock - this.nextBlink) / 0.16;
      const open = phase >= 1 ? 1 : Math.abs(1 - 2 * phase);
      v.ParamEyeLOpen = Math.min(v.ParamEyeLOpen, open);
      v.ParamEyeROpen = Math.min(v.ParamEyeROpen, open);
      if (phase >= 1) this.nextBlink = this.clock + 2.2 + 4 * this.random();
    }
    const g = this.gaze;
    const follow = Math.min(1, dt * 5);
    g.x += (g.targetX - g.x) * follow;
    g.y += (g.targetY - g.y) * follow;
    v.ParamAngleX += g.x * 18;
    v.ParamAngleY -= g.y * 12;
    v.ParamBodyAngleX += g.x * 3;
    v.ParamEyeBallX = g.x;
    v.ParamEyeBallY = -g.y;
  }

  private clampValues(): void {
    for (const [id, range] of Object.entries(this.figure.parameters)) {
      this.values[id] = Math.max(range.min, Math.min(range.max, this.values[id]));
    }
  }
}
