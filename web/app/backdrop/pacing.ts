// The backdrop's quality ladder, frame pacing and slow-frame controller.
// Pure: the caller passes every time stamp.
import type { RenderTier } from '../../shared/tiers';

export type Pacing = 'fast' | 'slow';

export interface LadderStep {
  /** Canvas pixels per CSS pixel. */
  scale: number;
  samples: 1 | 2 | 4;
  pacing: Pacing;
}

export interface BackdropQuality {
  flow: number;
  frameCap: number;
  ladder: LadderStep[];
  /** Most canvas pixels a frame may have, whatever the window's size. */
  maxPixels: number;
}

// A CPU renderer spends tens of seconds on one full-window frame and stalls
// the whole tab; it draws the slow ladder into at most this many pixels.
const SOFTWARE_PIXELS = 320 * 200;

const SLOW_FPS = 30;
const SLOW_GAP_MS = 1000 / SLOW_FPS - 2;
const WINDOW = 30;
const MIN_SAMPLES = 20;
const STEP_DOWN_AFTER_MS = 2000;

export type GpuClass = 'discrete' | 'integrated' | 'software';

/** Flow strength, frame cap, ladder and pixel budget of a tier on a GPU class; s = min(2, device pixel ratio). */
export function backdropQuality(tier: RenderTier, dpr: number, gpu: GpuClass): BackdropQuality {
  const s = Math.min(2, dpr);
  const step = (scale: number, samples: LadderStep['samples'], pacing: Pacing): LadderStep => ({ scale, samples, pacing });
  if (tier === 'ultra' && gpu === 'integrated') {
    return { flow: 1, frameCap: 120, ladder: [step(s, 4, 'slow'), step(s, 1, 'slow'), step(0.6 * s, 1, 'slow')], maxPixels: Infinity };
  }
  if ((tier === 'ultra' || tier === 'high') && gpu !== 'software') {
    const ultra = tier === 'ultra';
    return {
      flow: ultra ? 1 : 0.75,
      frameCap: ultra ? 120 : 60,
      ladder: [step(s, ultra ? 4 : 2, 'fast'), step(s, 1, 'fast'), step(s, 1, 'slow'), step(0.6 * s, 1, 'slow')],
      maxPixels: Infinity,
    };
  }
  return {
    flow: 0.5, frameCap: 30, ladder: [step(0.8 * s, 1, 'slow'), step(0.6 * s, 1, 'slow')],
    maxPixels: gpu === 'software' ? SOFTWARE_PIXELS : Infinity,
  };
}

/** The canvas size of a step for a window, shrunk evenly to the pixel budget. */
export function canvasSize(scale: number, width: number, height: number, maxPixels: number): [number, number] {
  const fit = Math.min(scale, Math.sqrt(maxPixels / Math.max(1, width * height)));
  return [Math.max(1, Math.round(width * fit)), Math.max(1, Math.round(height * fit))];
}

/** Render every P-th display frame: P = max(1, ceil(refresh / cap − 0.05)). */
export function frameDivisor(refreshHz: number, frameCap: number): number {
  return Math.max(1, Math.ceil(refreshHz / frameCap - 0.05));
}

export type PacerEvent = { type: 'step'; level: number } | { type: 'frozen' } | null;

/** Decides which display frames render and steps down the ladder when frames stay slow. */
export class BackdropPacer {
  level = 0;
  frozen = false;
  private refreshHz = 60;
  private displayFrames = 0;
  private lastRender: number | null = null;
  private intervals: number[] = [];
  private slowSince: number | null = null;

  constructor(private readonly quality: BackdropQuality) {}

  get step(): LadderStep {
    return this.quality.ladder[this.level];
  }

  setRefreshRate(hz: number): void {
    this.refreshHz = hz;
  }

  /** Frames per second the current step aims for (written as `data-fps` for fast pacing). */
  targetFps(): number {
    return this.step.pacing === 'fast' ? this.refreshHz / frameDivisor(this.refreshHz, this.quality.frameCap) : SLOW_FPS;
  }

  /** Called on every display frame; true when this one should render. */
  due(now: number): boolean {
    if (this.frozen) return false;
    if (this.step.pacing === 'fast') {
      this.displayFrames += 1;
      return this.displayFrames % frameDivisor(this.refreshHz, this.quality.frameCap) === 0;
    }
    return this.lastRender === null || now - this.lastRender >= SLOW_GAP_MS;
  }

  /** Forget the recent intervals (after a pause: scrolling, hidden, inactive). */
  resetSamples(): void {
    this.lastRender = null;
    this.intervals = [];
    this.slowSince = null;
  }

  /**
   * Records a render. A slow mean over the last 30 intervals starts a 2 s
   * timer; any fast-enough frame cancels it; when it runs out the ladder
   * steps down, and past the last step the backdrop freezes.
   */
  rendered(now: number): PacerEvent {
    const interval = this.lastRender === null ? null : now - this.lastRender;
    this.lastRender = now;
    if (interval === null) return null;
    this.intervals.push(interval);
    if (this.intervals.length > WINDOW) this.intervals.shift();
    const limit = 1500 / this.targetFps();
    if (interval <= limit) {
      this.slowSince = null;
      return null;
    }
    if (this.slowSince === null && !this.meanAbove(limit)) return null;
    this.slowSince ??= now;
    if (now - this.slowSince < STEP_DOWN_AFTER_MS) return null;
    this.resetSamples();
    if (this.level + 1 < this.quality.ladder.length) {
      this.level += 1;
      this.displayFrames = 0;
      return { type: 'step', level: this.level };
    }
    this.frozen = true;
    return { type: 'frozen' };
  }

  private meanAbove(limit: number): boolean {
    if (this.intervals.length < MIN_SAMPLES) return false;
    return this.intervals.reduce((a, b) => a + b, 0) / this.intervals.length > limit;
  }
}
