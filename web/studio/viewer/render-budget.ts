// How many splats the studio draws while its camera moves. On a software
// renderer, or once moving frames take far longer than the render tier
// allows, a thinned copy of the scene stands in while the camera moves, drawn
// at a lower pixel ratio with tighter splats; while frames still miss the
// moving target it steps down to fewer splats and fewer pixels. The whole
// scene returns when the camera rests. Exports never pass through here.

/** How the thinned copy is drawn, besides its size. */
export interface MovingLook {
  /** Share of the still frame's pixel ratio. */
  pixelScale: number;
  /** Standard deviations each splat's quad reaches out to. */
  maxStdDev: number;
}

/** What the budget drives: the splat viewer's subset switch. */
export interface SubsetDrawer {
  drawSubset(budget: number, look: MovingLook): void;
  /** Back to the whole scene, as soon as it is ready to be drawn. */
  refine(): void;
  /** Budget of the thinned copy on screen; null while the whole scene is. */
  readonly shownBudget: number | null;
}

/** Splats of the thinned copy at first. */
export const MOVING_SPLATS = 60_000;

export interface MovingStep {
  splats: number;
  look: MovingLook;
}

/**
 * A software renderer pays for each splat's corners and for every pixel the
 * splats cover, and the grown copy covers as many pixels as the whole scene.
 * Quads of two standard deviations (instead of √8) halve those pixels, where
 * the faint rim they leave out hardly shows in motion. Each step down halves
 * the splats, and once they are few the pixels too.
 */
export const MOVING_STEPS: readonly MovingStep[] = [
  { splats: MOVING_SPLATS, look: { pixelScale: 0.5, maxStdDev: 2 } },
  { splats: 30_000, look: { pixelScale: 0.5, maxStdDev: 2 } },
  { splats: 15_000, look: { pixelScale: 0.35, maxStdDev: 2 } },
  { splats: 8_000, look: { pixelScale: 0.25, maxStdDev: 2 } },
];
/** Four times the slow-frame threshold of a 60 Hz display: far beyond any tier's budget. */
export const FAR_BEYOND_MS = 112;
/** Five frames a second while moving. */
export const MOVING_TARGET_MS = 200;
/** Consecutive frames that must agree before the budget changes. */
const AGREEING_FRAMES = 3;

export class RenderBudget {
  private engaged: boolean;
  private step = 0;
  private previous: number | undefined;
  private slowFrames = 0;

  constructor(private readonly drawer: SubsetDrawer, softwareRenderer: boolean) {
    this.engaged = softwareRenderer;
  }

  /** The step drawn while moving, when a thinned copy stands in. */
  get movingStep(): MovingStep | null {
    return this.engaged ? MOVING_STEPS[this.step] : null;
  }

  /** A frame at `now` while the camera moves. */
  moving(now: number): void {
    if (this.previous !== undefined) this.observe(now - this.previous);
    this.previous = now;
    const step = this.movingStep;
    if (step) this.drawer.drawSubset(step.splats, step.look);
  }

  /** The camera rests: draw every splat again. */
  rest(): void {
    this.previous = undefined;
    this.slowFrames = 0;
    this.drawer.refine();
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
    // Only frames of this step's own copy count: the whole scene or a bigger
    // copy may still be on screen while it is being made.
    if (this.drawer.shownBudget === MOVING_STEPS[this.step].splats) this.step = Math.min(this.step + 1, MOVING_STEPS.length - 1);
  }
}
