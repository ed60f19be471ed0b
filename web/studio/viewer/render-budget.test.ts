import { describe, expect, it } from 'vitest';
import { FAR_BEYOND_MS, MOVING_STEPS, MOVING_TARGET_MS, RenderBudget, type MovingLook, type SubsetDrawer } from './render-budget';
import { subsetIndexes } from './splat-subset';

/** A viewer whose thinned copy appears as soon as it is asked for. */
function drawer() {
  const d = {
    shown: null as number | null,
    look: null as MovingLook | null,
    get shownBudget() {
      return d.shown;
    },
    drawSubset(budget: number, look: MovingLook) {
      d.shown = budget;
      d.look = look;
    },
    refine() {
      d.shown = null;
      d.look = null;
    },
  };
  return d satisfies SubsetDrawer;
}

/** Feeds moving frames `gapMs` apart. */
function move(budget: RenderBudget, frames: number, gapMs: number, from = 0): number {
  let now = from;
  for (let i = 0; i < frames; i++) budget.moving((now += gapMs));
  return now;
}

describe('render budget', () => {
  it.each([
    { name: 'a software renderer thins at once', software: true, gapMs: 16, step: 0 },
    { name: 'a fast hardware renderer draws every splat', software: false, gapMs: 16, step: null },
    { name: 'a hardware renderer thins once moving frames are far beyond budget', software: false, gapMs: FAR_BEYOND_MS + 50, step: 0 },
    { name: 'frames of one slow moment do not count', software: false, gapMs: FAR_BEYOND_MS - 1, step: null },
  ])('$name', ({ software, gapMs, step }) => {
    const d = drawer();
    const budget = new RenderBudget(d, software);
    move(budget, 5, gapMs);
    const moving = step === null ? null : MOVING_STEPS[step];
    expect(budget.movingStep).toBe(moving);
    expect(d.shown).toBe(moving?.splats ?? null);
    expect(d.look).toBe(moving?.look ?? null);
  });

  it('steps down to fewer splats and pixels while moving frames miss five a second, down to the last step', () => {
    const d = drawer();
    const budget = new RenderBudget(d, true);
    let now = move(budget, 4, MOVING_TARGET_MS + 1);
    expect(budget.movingStep).toBe(MOVING_STEPS[1]);
    now = move(budget, 40, MOVING_TARGET_MS + 1, now);
    expect(budget.movingStep).toBe(MOVING_STEPS.at(-1));
    move(budget, 10, 50, now);
    expect(budget.movingStep).toBe(MOVING_STEPS.at(-1));
    // Each step costs less: fewer splats, or as many on fewer pixels.
    for (let i = 1; i < MOVING_STEPS.length; i++) {
      const [a, b] = [MOVING_STEPS[i - 1], MOVING_STEPS[i]];
      expect(b.splats <= a.splats && b.look.pixelScale <= a.look.pixelScale && (b.splats < a.splats || b.look.pixelScale < a.look.pixelScale)).toBe(true);
    }
  });

  it("steps down again only once the previous step's copy is on screen", () => {
    const d = drawer();
    let pending = 0;
    d.drawSubset = (budget) => void (pending = budget); // made, but not yet shown
    d.shown = MOVING_STEPS[0].splats;
    const budget = new RenderBudget(d, true);
    let now = move(budget, 4, MOVING_TARGET_MS + 1);
    expect(budget.movingStep).toBe(MOVING_STEPS[1]);
    now = move(budget, 10, MOVING_TARGET_MS + 1, now);
    expect(budget.movingStep).toBe(MOVING_STEPS[1]);
    d.shown = pending;
    move(budget, 4, MOVING_TARGET_MS + 1, now);
    expect(budget.movingStep).toBe(MOVING_STEPS[2]);
  });

  it('keeps its size while the whole scene is still on screen', () => {
    const d = drawer();
    d.drawSubset = () => undefined; // the copy is still being made
    const budget = new RenderBudget(d, true);
    move(budget, 10, 5000);
    expect(budget.movingStep).toBe(MOVING_STEPS[0]);
  });

  it('draws every splat again when the camera rests, and gaps across a rest do not count', () => {
    const d = drawer();
    const budget = new RenderBudget(d, true);
    move(budget, 2, 16);
    budget.rest();
    expect(d.shown).toBeNull();
    budget.moving(60_000);
    budget.moving(60_016);
    expect(budget.movingStep).toBe(MOVING_STEPS[0]);
  });
});

describe('subset indexes', () => {
  it('keeps about the budget, spread over the whole scene, none twice', () => {
    const total = 786_432;
    const picked = subsetIndexes(total, 60_000)!;
    expect(Math.abs(picked.length - 60_000)).toBeLessThan(600);
    expect(new Set(picked).size).toBe(picked.length);
    // Every tenth of the scene holds its share; no column pattern of a 1024-wide grid.
    const tenths = new Array(10).fill(0);
    const columns = new Set<number>();
    for (const i of picked) {
      tenths[Math.floor((i / total) * 10)]++;
      columns.add(i % 1024);
    }
    for (const n of tenths) expect(Math.abs(n - picked.length / 10)).toBeLessThan(picked.length / 50);
    expect(columns.size).toBe(1024);
  });

  it.each([
    [1000, 1000],
    [1000, 5000],
  ])('keeps everything when %i splats fit a budget of %i', (total, budget) => {
    expect(subsetIndexes(total, budget)).toBeNull();
  });
});
