import { describe, expect, it } from 'vitest';
import { buildParticles, gridFor, isHolding, particleLook, photoOpacity, seeded } from './particles';

describe('develop animation particles', () => {
  it.each([
    [100, 75, { count: 1200, columns: 40, rows: 30 }],
    [800, 600, { count: 24000, columns: 179, rows: 134 }],
    [1600, 900, { count: 26000, columns: 215, rows: 120 }],
    [10, 1000, { count: 1200, columns: 3, rows: 300 }],
  ])('a %i × %i canvas gets the grid %j', (a, b, grid) => expect(gridFor(a, b)).toEqual(grid));

  it('places particles at cell centres with seeded offsets and delays', () => {
    const grid = { count: 4, columns: 2, rows: 2 };
    const pixels = new Uint8ClampedArray([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255]);
    const particles = buildParticles(200, 100, grid, pixels);
    expect(particles.map((p) => [p.x, p.y, p.colour])).toEqual([
      [50, 25, 'rgb(255,0,0)'],
      [150, 25, 'rgb(0,255,0)'],
      [50, 75, 'rgb(0,0,255)'],
      [150, 75, 'rgb(9,9,9)'],
    ]);
    for (const [k, p] of particles.entries()) {
      expect(p.delay).toBeCloseTo(0.34 * 0.5 + 0.16 * seeded(k, 3), 10);
      expect(Math.hypot(p.dx / 200, p.dy / 100)).toBeCloseTo(0.45 + 0.95 * seeded(k, 2), 10);
      expect(p.grow).toBeGreaterThanOrEqual(1.4);
      expect(p.grow).toBeLessThan(3.6);
    }
  });

  it.each([
    [0, 0, false],
    [2_700, 0, false],
    [3_100, 0.5, false],
    [3_500, 1, true],
    [5_199, 1, true],
    [5_425, 0.5, false],
    [5_650, 0, false],
  ])('at %i ms the photo shows with opacity %f (holding: %s)', (u, opacity, holding) => {
    expect(photoOpacity(u)).toBeCloseTo(opacity, 6);
    expect(isHolding(u)).toBe(holding);
  });

  it.each([
    [0, 0.2, 0, 0],
    [1_350, 0.2, 0.875, 1],
    [3_000, 0, 1, 1],
    [5_200, 0.5, 1, 1],
    [5_950, 0.5, 0.875, 0.75],
    [8_399, 0, 0, 0],
  ])('at %i ms a particle with delay %f has progress %f and alpha %f', (u, delay, progress, alpha) => {
    const look = particleLook(u, delay);
    expect(look.progress).toBeCloseTo(progress, 6);
    expect(look.alpha).toBeCloseTo(alpha, 6);
  });
});
