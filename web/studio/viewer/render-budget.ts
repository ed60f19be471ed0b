// How many splats the studio draws while its camera moves. On a software
// renderer, or once moving frames take far longer than the render tier
// allows, a thinned copy of the scene stands in while the camera moves, and
// its size halves while frames still miss the moving target; the whole scene
// returns as soon as the camera rests. Exports never pass through here.

/** What the budget drives: the splat viewer's subset switch. */
export interface SubsetDrawer {
  drawSubset(budget: number): void;
  drawAll(): void;
  readonly splatCount: number;
  readonly drawnSplats: number;
}

/** Splats of the thinned copy at first, and the least it goes down to. */
export const MOVING_SPLATS = 60_000;
export const MIN_MOVING_SPLATS = 6_000;
/** Four times the slow-frame threshold of a 60 Hz display: far beyond any tier's budget. */
export const FAR_BEYOND_MS = 112;
/** Five frames a second while moving. */
export const MOVING_TARGET_MS = 200;
/** Consecutive frames that must agree before the budget changes. */
const AGREEING_FRAMES = 3;

export class RenderBudget {
  private engaged: boolean;
  private budget = MOVING_SPLATS;
  private previous: number | undefined;
  private slowFrames = 0;

  constructor(private readonly drawer: SubsetDrawer, softwareRenderer: boolean) {
    this.engaged = softwareRenderer;
  }

  /** Splats the thinned copy holds, when one stands in while moving. */
  get movingSplats(): number | null {
    return this.engaged ? this.budget : null;
  }

  /** A frame at `now` while the camera moves. */
  moving(now: number): void {
    if (this.previous !== undefined) this.observe(now - this.previous);
    this.previous = now;
    if (this.engaged) this.drawer.drawSubset(this.budget);
  }

  /** The camera rests: draw every splat again. */
  rest(): void {
    this.previous = undefined;
    this.slowFrames = 0;
    this.drawer.drawAll();
  }

  private observe(gapMs: number): void {
    const limit = this.engaged ? MOVING_TARGET_MS : FAR_BEYOND_MS;
    this.slowFrames = gapMs > limit ? this.slowFrames + 1 : 0;
    if (this.slowFrames < AGREEING_FRAMES) return;
    this.slowFrames = 0;
    if (!this.engaged) {
      this.engaged = true;
      return;
    }
    // Only frames of the budget's own size count: the whole scene may still be
    // on screen while the thinned copy is being made.
    const drawn = this.drawer.drawnSplats;
    if (drawn <= this.budget) this.budget = Math.max(MIN_MOVING_SPLATS, Math.floor(Math.min(this.budget, drawn) / 2));
  }
}
