// The explorer's pixel-ratio and detail governor: fed with the intervals of
// moving frames, it lowers the pixel ratio after 1.5 s of slow frames (then the
// detail level), raises it after 4 s of fast ones, and tells when a steady
// fast run allows the next detail level.

const KEPT_SAMPLES = 90;
const SLOW_SHARE = 1.35;
const FAST_SHARE = 1.08;
const SLOW_TOTAL_MS = 1500;
const FAST_TOTAL_MS = 4000;
const RATIO_STEP = 0.25;

const round2 = (x: number) => Math.round(x * 100) / 100;

/** Target frame time: the frame cap's, never below 1/120 s. */
export function targetFrameMs(maxFps?: number): number {
  return Math.max(1000 / (maxFps || 60), 1000 / 120);
}

export type GovernorStep = { kind: 'ratio'; ratio: number } | { kind: 'detail-down' } | null;

export class FrameGovernor {
  private samples: number[] = [];
  private slow = 0;
  private fast = 0;

  constructor(
    readonly targetMs: number,
    readonly top: number,
    readonly floor: number,
    public ratio: number,
  ) {}

  get sampleCount(): number {
    return this.samples.length;
  }

  clearSamples(): void {
    this.samples = [];
  }

  /** Sets the working ratio within [floor, top]. */
  setRatio(r: number): number {
    this.ratio = Math.min(this.top, Math.max(this.floor, r));
    return this.ratio;
  }

  /**
   * One frame interval. `mayStepDown` says whether a lower detail level may be
   * loaded now (automatic quality, above the first level, no upgrade running).
   */
  feed(intervalMs: number, mayStepDown: boolean): GovernorStep {
    this.samples.push(intervalMs);
    if (this.samples.length > KEPT_SAMPLES) this.samples.shift();
    if (intervalMs > SLOW_SHARE * this.targetMs) {
      this.slow += intervalMs;
      this.fast = 0;
    } else if (intervalMs < FAST_SHARE * this.targetMs) {
      this.fast += intervalMs;
      this.slow = 0;
    } else {
      this.slow = this.fast = 0;
    }
    if (this.slow > SLOW_TOTAL_MS) {
      this.slow = 0;
      if (this.ratio > this.floor + 0.01) return { kind: 'ratio', ratio: (this.ratio = Math.max(this.floor, round2(this.ratio - RATIO_STEP))) };
      if (!mayStepDown) return null;
      this.clearSamples();
      return { kind: 'detail-down' };
    }
    if (this.fast > FAST_TOTAL_MS && this.ratio < this.top - 0.01) {
      this.fast = 0;
      return { kind: 'ratio', ratio: (this.ratio = Math.min(this.top, round2(this.ratio + RATIO_STEP))) };
    }
    return null;
  }

  /**
   * The once-a-second check for the next detail level: 90 samples whose 90th
   * percentile is fast, at the top ratio. Clears the samples when it says yes.
   */
  readyForUpgrade(): boolean {
    if (this.samples.length < KEPT_SAMPLES) return false;
    const sorted = [...this.samples].sort((a, b) => a - b);
    const p90 = sorted[Math.floor(0.9 * sorted.length)];
    if (p90 > FAST_SHARE * this.targetMs || this.ratio < this.top - 0.01) return false;
    this.clearSamples();
    return true;
  }
}
