import { describe, expect, it } from 'vitest';
import { linearEasing, pressedScale, simulateRelease } from './press-feedback';

describe('press feedback', () => {
  it.each([
    [30, 0.9],
    [48, 0.95],
    [159, 0.95],
    [200, 0.975],
    [360, 0.99],
  ])('an element of %s px presses to %s', (side, scale) => expect(pressedScale(side)).toBe(scale));

  it('the release spring settles near 1 within 2 s', () => {
    const course = simulateRelease(0.9);
    expect(course.duration).toBeGreaterThan(100);
    expect(course.duration).toBeLessThan(2000);
    expect(course.samples[1]).toBeGreaterThan(0.9);
    expect(Math.abs(course.samples.at(-1)! - 1)).toBeLessThan(0.001);
  });

  it('the easing runs from 0 to 1 through every second sample', () => {
    const course = simulateRelease(0.95);
    const easing = linearEasing(course);
    const stops = easing.slice(7, -1).split(', ');
    expect(stops[0]).toBe('0 0%');
    expect(stops.at(-1)).toMatch(/ 100%$/);
    expect(Number(stops.at(-1)!.split(' ')[0])).toBeCloseTo(1, 1);
    expect(stops.length).toBe(Math.ceil(course.samples.length / 2) + ((course.samples.length - 1) % 2 ? 1 : 0));
  });

  it('starting at rest finishes at once', () => {
    expect(simulateRelease(1)).toEqual({ duration: 0, samples: [1] });
  });
});
