// Adaptive pixel ratio: lowers quality after 1.5 s of slow frames, raises it
// after 4 s of fast frames, in 0.25 steps within the profile's bounds. The
// caller applies a returned ratio; the governor never touches a renderer.
import { measureRefreshRate } from './refresh-rate';

export interface PixelRatioBounds {
  minPixelRatio: number;
  maxPixelRatio: number;
}

const STEP = 0.25;
const SLOW_WINDOW_MS = 1500;
const FAST_WINDOW_MS = 4000;
const GAP_RESET_MS = 250;

const round2 = (x: number) => Math.round(x * 100) / 100;

export function frameThresholds(hz: number): { slowMs: number; fastMs: number } {
  const high = hz >= 100;
  const frame = 1000 / (high ? 120 : Math.min(hz, 60));
  return { slowMs: Math.max(1.35 * frame, high ? 11 : 28), fastMs: high ? 0.8 * frame : 18.5 };
}

export class PixelRatioGovernor {
  private r: number;
  private slow = 0;
  private fast = 0;
  private previous: number | undefined;
  private slowMs = 28;
  private fastMs = 18.5;

  constructor(
    private readonly boundsOf: () => PixelRatioBounds,
    startRatio: number,
    refreshRate: Promise<number> = measureRefreshRate(),
  ) {
    this.r = startRatio;
    refreshRate.then(
      (hz) => Object.assign(this, frameThresholds(hz)),
      () => undefined,
    );
  }

  get ratio(): number {
    return this.r;
  }

  set(ratio: number): void {
    this.r = ratio;
    this.slow = this.fast = 0;
  }

  /** Feeds one frame time stamp; returns a new ratio when one is due. */
  tick(now: number, paused = false): number | undefined {
    const d = this.previous === undefined ? 16 : now - this.previous;
    this.previous = now;
    if (paused || d > GAP_RESET_MS) {
      this.slow = this.fast = 0;
      return undefined;
    }
    const { minPixelRatio: min, maxPixelRatio: max } = this.boundsOf();
    if (d > this.slowMs) {
      this.slow += d;
      this.fast = 0;
    } else if (d < this.fastMs) {
      this.fast += d;
      this.slow = 0;
    } else {
      this.slow = this.fast = 0;
    }
    if (this.slow > SLOW_WINDOW_MS && this.r > min + 0.01) {
      this.r = Math.max(min, round2(this.r - STEP));
      this.slow = 0;
      return this.r;
    }
    if (this.fast > FAST_WINDOW_MS && this.r < max - 0.01) {
      this.r = Math.min(max, round2(this.r + STEP));
      this.fast = 0;
      return this.r;
    }
    return undefined;
  }
}
