import { describe, expect, it } from 'vitest';
import { stickInput } from './walk-joystick';

describe('joystick', () => {
  it.each([
    // dx, dy, r → move x, move y, knob x, knob y
    [0, 0, 34, 0, 0, 0, 0],
    [4, 0, 34, 0, 0, 4, 0],
    [34, 0, 34, 1, 0, 34, 0],
    [0, -68, 34, 0, 2, 0, -34],
    [0, 17, 34, 0, -(0.5 - 0.12) / 0.88, 0, 17],
  ])('offset (%s, %s) of radius %s moves (%s, %s) with the knob at (%s, %s)', (dx, dy, r, mx, my, kx, ky) => {
    const { move, knob } = stickInput(dx, dy, r);
    expect(move.x).toBeCloseTo(mx, 6);
    expect(move.y).toBeCloseTo(my, 6);
    expect(knob).toEqual({ x: kx, y: ky });
  });
});
