// The brand intro's clock: constants, easings, the squares' flight and the
// decisions that depend on elapsed time. Pure, shared by the page and the
// glass renderer (which may run in a worker).
import { MARK_BOX, MARK_SQUARES, SQUARE_SIZE } from '../../ui/brand-geometry';

/** Every duration of the choreography is a base value × 1.35, in whole ms. */
export const stretch = (base: number): number => Math.round(base * 1.35);

export const INTRO = {
  ready: 7830,
  complete: 8978,
  hold: 1200,
  land: 10178,
  reducedLand: 3400,
  safety: 14500,
  flight: 1700,
  heroGate: 4320,
  zoom: 7020,
  slideStart: 6278,
  slideDuration: 1553,
  squareFlight: 2025,
  squareFade: 945,
  leave: 520,
  reducedLeave: 420,
  glassFade: 260,
  glassLinger: 400,
} as const;

/** The four squares in the mark's 64-unit box and the offsets they fly in from. */
export interface SquareFlight {
  x: number;
  y: number;
  opacity: number;
  tx: number;
  ty: number;
  rotation: number;
  scale: number;
  delay: number;
}

const FLIGHTS = [
  { tx: -170, ty: -96, rotation: -120, scale: 1.9, delay: stretch(500) },
  { tx: 64, ty: -150, rotation: 96, scale: 1.6, delay: stretch(680) },
  { tx: -232, ty: 22, rotation: -72, scale: 2.1, delay: stretch(860) },
  { tx: -92, ty: 142, rotation: 140, scale: 1.7, delay: stretch(1040) },
];

export const SQUARES: readonly SquareFlight[] = MARK_SQUARES.map((square, i) => ({ ...square, ...FLIGHTS[i] }));
export { MARK_BOX, SQUARE_SIZE };

/** A CSS cubic-bezier as a function of progress 0..1 (clamped). */
export function cubicBezier(x1: number, y1: number, x2: number, y2: number): (t: number) => number {
  const ax = 3 * x1 - 3 * x2 + 1;
  const bx = 3 * x2 - 6 * x1;
  const cx = 3 * x1;
  const ay = 3 * y1 - 3 * y2 + 1;
  const by = 3 * y2 - 6 * y1;
  const cy = 3 * y1;
  const sampleX = (s: number) => ((ax * s + bx) * s + cx) * s;
  const slopeX = (s: number) => (3 * ax * s + 2 * bx) * s + cx;
  return (t: number) => {
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    let s = t;
    for (let i = 0; i < 8; i++) {
      const slope = slopeX(s);
      if (Math.abs(slope) < 1e-6) break;
      s -= (sampleX(s) - t) / slope;
    }
    if (!(s >= 0 && s <= 1) || Math.abs(sampleX(s) - t) > 1e-5) {
      let lo = 0;
      let hi = 1;
      s = t;
      for (let i = 0; i < 40; i++) {
        if (sampleX(s) < t) lo = s;
        else hi = s;
        s = (lo + hi) / 2;
      }
    }
    return ((ay * s + by) * s + cy) * s;
  };
}

const zoomEase = cubicBezier(0.16, 1, 0.3, 1);
const slideEase = cubicBezier(0.5, 0, 0.15, 1);
const flightEase = cubicBezier(0.22, 1, 0.36, 1);

/** Where the page measured the mark (screen pixels, layout pixels). */
export interface MarkGeometry {
  /** Screen position of the stage origin the mark block is laid out from. */
  cx: number;
  cy: number;
  /** The stage's scale divided by the current zoom. */
  scale: number;
  /** The mark box's offset inside the sliding block, from the stage origin. */
  lx: number;
  ly: number;
  /** The mark box's layout size. */
  size: number;
  /** How far the block slides (minus half the name block's width). */
  slide: number;
}

export interface SquarePose {
  x: number;
  y: number;
  half: number;
  rotation: number;
  opacity: number;
}

/** One square at time t (ms since start); `leftAt` is when the intro left, if it did. */
export function squarePose(square: SquareFlight, t: number, mark: MarkGeometry, leftAt?: number): SquarePose {
  const z = 0.9 + 0.1 * zoomEase(t / INTRO.zoom);
  const slide = mark.slide * slideEase((t - INTRO.slideStart) / INTRO.slideDuration);
  const f = 1 - flightEase((t - square.delay) / INTRO.squareFlight);
  const a = mark.size / MARK_BOX;
  const n = mark.scale * z;
  const half = SQUARE_SIZE / 2;
  const fade = leftAt === undefined ? 1 : Math.max(0, 1 - (t - leftAt) / INTRO.glassFade);
  return {
    x: mark.cx + n * (slide + mark.lx + (square.x + half) * a + square.tx * f),
    y: mark.cy + n * (mark.ly + (square.y + half) * a + square.ty * f),
    half: half * n * a * (1 + (square.scale - 1) * f),
    rotation: square.rotation * f,
    opacity: square.opacity * Math.min(1, Math.max(0, (t - square.delay) / INTRO.squareFade)) * fade,
  };
}

export type SkipReason = '按键' | '点击' | '滚轮';
export type IntroPhase = 'waiting' | 'play' | 'leaving' | 'done';

/** What a skip does: land the lockup once it is ready, else leave quickly. */
export function skipOutcome(phase: IntroPhase, elapsed: number, reduced: boolean): 'land' | 'leave' | 'ignore' {
  if (phase !== 'play') return 'ignore';
  return !reduced && elapsed >= INTRO.ready ? 'land' : 'leave';
}

/** Milliseconds until the automatic end. */
export function autoEndDelay(elapsed: number, reduced: boolean): number {
  return Math.max(0, (reduced ? INTRO.reducedLand : INTRO.land) - elapsed);
}

/** An intro that could only start this late is skipped. */
export function tooLateToStart(elapsed: number): boolean {
  return elapsed > INTRO.safety;
}

/** A wheel gesture large enough to skip. */
export function wheelSkips(dx: number, dy: number): boolean {
  return Math.abs(dx) + Math.abs(dy) > 24;
}

/** Key presses that skip; shortcuts and the keys the browser or host needs pass through. */
export function keySkips(event: { key: string; metaKey: boolean; ctrlKey: boolean; altKey: boolean }): boolean {
  if (event.metaKey || event.ctrlKey || event.altKey) return false;
  return !/^F(5|11|12)$/.test(event.key);
}

export interface Box {
  left: number;
  top: number;
  width: number;
}

/** Translation and scale (origin top left) that put the lockup onto the target. */
export function landingTransform(lockup: Box, target: Box): { x: number; y: number; scale: number } | null {
  if (!(lockup.width > 0) || !(target.width > 0)) return null;
  const scale = target.width / lockup.width;
  return { x: target.left - scale * lockup.left, y: target.top - scale * lockup.top, scale };
}

/** The stage's magnification for a window size. */
export function stageScale(width: number, height: number): number {
  if (height <= 520 && width >= 768) return 2.2;
  if (width < 360) return 1.95;
  if (width < 768) return 2.2;
  if (width < 1024) return 2.6;
  return width >= 1600 ? 4 : 3.5;
}

export interface DebugFacts {
  reduced: boolean;
  phase: IntroPhase;
  elapsed: number;
  skip?: SkipReason;
  width: number;
  height: number;
}

export function debugLine(f: DebugFacts): string {
  const skip = f.skip ? ` · 跳过:${f.skip}` : '';
  return `开屏调试 · 减少动态效果:${f.reduced ? '开' : '关'} · 阶段:${f.phase} · ${Math.round(f.elapsed)}ms${skip} · ${f.width}×${f.height}`;
}
