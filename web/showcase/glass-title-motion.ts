// The glass headline's text change: the old text fades out (opacity falling
// quadratically, blurring and shrinking a little), a short pause, the new
// text swaps in and springs back to full opacity. Pure timing, no DOM.
import { ScalarSpring } from '../ui/springs';

export const FADE_OUT_MS = 120;
export const SWAP_PAUSE_MS = 60;
const SWAP_SPRING = { period: 0.45, damping: 0.86 };

export interface GlassLook {
  opacity: number;
  blur: number;
  scale: number;
}

/** Blur and scale follow the opacity, so the text sharpens as it appears. */
export const lookAt = (opacity: number): GlassLook => ({
  opacity,
  blur: 6 * (1 - opacity),
  scale: 0.96 + 0.04 * opacity,
});

export type SwapStep = { look: GlassLook; swapNow: boolean; done: boolean };

/** One text change, advanced frame by frame with the time since it began. */
export class TitleSwap {
  private swapped = false;
  private readonly spring = new ScalarSpring(0, SWAP_SPRING);
  private springAt = 0;

  step(elapsedMs: number): SwapStep {
    if (elapsedMs < FADE_OUT_MS) {
      const t = elapsedMs / FADE_OUT_MS;
      return { look: lookAt(1 - t * t), swapNow: false, done: false };
    }
    if (elapsedMs < FADE_OUT_MS + SWAP_PAUSE_MS) return { look: lookAt(0), swapNow: false, done: false };
    const swapNow = !this.swapped;
    if (swapNow) {
      this.swapped = true;
      this.spring.target = 1;
      this.springAt = FADE_OUT_MS + SWAP_PAUSE_MS;
    }
    const moving = this.spring.step(Math.max(0, elapsedMs - this.springAt) / 1000);
    this.springAt = elapsedMs;
    const opacity = Math.min(1, Math.max(0, this.spring.value));
    return { look: lookAt(opacity), swapNow, done: !moving };
  }
}
