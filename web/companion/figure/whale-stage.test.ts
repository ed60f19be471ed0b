import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { figureProblem, type Figure } from './figure-file';
import { trackValue } from './whale-model';
import { WhaleBehaviour, type StageClock } from './whale-stage';

const figure: Figure = JSON.parse(readFileSync(new URL('../../public/companion/whale/ziv.figure.json', import.meta.url), 'utf8'));

/** A clock the test moves by hand; timers fire as it passes them. */
function manualClock(randoms: number[] = []) {
  let now = 0;
  let next = 1;
  const timers = new Map<number, { at: number; run: () => void }>();
  const clock: StageClock = {
    now: () => now,
    random: () => randoms.shift() ?? 0,
    setTimeout: (run, ms) => (timers.set(next, { at: now + ms, run }), next++),
    clearTimeout: (id) => void timers.delete(id),
  };
  const advance = (ms: number) => {
    const end = now + ms;
    for (;;) {
      const due = [...timers].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      timers.delete(due[0]);
      now = due[1].at;
      due[1].run();
    }
    now = end;
  };
  return { clock, advance, pending: () => timers.size };
}

describe('figure file', () => {
  it('offers everything the mascot uses', () => {
    expect(figureProblem(figure)).toBeNull();
  });

  it.each([
    ['not an object', null],
    ['another format', { ...figure, format: 'other' }],
    ['a missing expression', { ...figure, expressions: { ...figure.expressions, sweat: undefined } }],
    ['a short motion group', { ...figure, motions: { ...figure.motions, Action: figure.motions.Action.slice(0, 5) } }],
    ['a missing prop', { ...figure, props: { ...figure.props, phone7: undefined } }],
  ])('refuses %s', (_name, value) => {
    expect(figureProblem(JSON.parse(JSON.stringify(value)))).not.toBeNull();
  });

  it('eases between keyframes and holds past the ends', () => {
    const track: Array<[number, number]> = [[0, 0], [1, 10]];
    expect([trackValue(track, -1), trackValue(track, 0.5), trackValue(track, 2)]).toEqual([0, 5, 10]);
  });
});

describe('figure behaviour', () => {
  it('fades a prop pose in over 0.45 s and out again when the next pose replaces it', () => {
    // first pose after 2.5 s: entry 2 ({baleite}), no accessory
    const { clock, advance } = manualClock([0.5, 0.5, 0.5, 2 / 14 + 0.001, 0.9]);
    const whale = new WhaleBehaviour(figure, clock);
    whale.start();
    advance(2500);
    whale.update(0.1);
    expect(whale.model.values.baleite).toBeCloseTo(0.1 / 0.45);
    for (let i = 0; i < 5; i += 1) whale.update(0.1);
    expect(whale.model.values.baleite).toBe(1);
    expect(whale.poseWeights()).toEqual({ baleite: 1 });
  });

  it('moves the mouth while speaking and leans towards the walk', () => {
    const whale = new WhaleBehaviour(figure, manualClock().clock);
    whale.speak(true);
    whale.update(0.016);
    expect(whale.model.values.ParamMouthOpenY).toBeCloseTo(0.25 + 0.65 * Math.abs(Math.sin(0.35)));
    whale.speak(false);
    whale.walk(1);
    for (let i = 0; i < 10; i += 1) whale.update(0.1);
    expect(whale.model.values.ParamBodyAngleX).toBeGreaterThan(8);
    whale.reducedMotion = true;
    for (let i = 0; i < 10; i += 1) whale.update(0.1);
    expect(Math.abs(whale.model.values.ParamBodyAngleX)).toBeLessThan(1);
  });

  it('does nothing idle with reduced motion, yet keeps its timers', () => {
    const { clock, advance, pending } = manualClock();
    const whale = new WhaleBehaviour(figure, clock);
    whale.reducedMotion = true;
    whale.start();
    advance(60_000);
    whale.update(0.1);
    expect(whale.poseWeights()).toEqual({});
    expect(pending()).toBeGreaterThan(0);
    whale.stop();
    expect(pending()).toBe(0);
  });

  it('holds a mood expression for seven seconds, then lets it go', () => {
    const { clock, advance } = manualClock();
    const whale = new WhaleBehaviour(figure, clock);
    whale.setMood('sad');
    for (let i = 0; i < 5; i += 1) whale.update(0.1);
    expect(whale.model.values.ParamTear).toBe(1);
    advance(7000);
    for (let i = 0; i < 5; i += 1) whale.update(0.1);
    expect(whale.model.values.ParamTear).toBe(0);
  });
});
