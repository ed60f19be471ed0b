import { Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { Collider } from './collider';
import { Walker, type Mode } from './movement';
import { floor, quads, ramp, wallAcrossX, type Quad } from './testing/shapes';

const EYE = 1.6;

function walker(scene: Quad[] | null, mode: Mode = 'walk', boundsRadius = 6) {
  const w = new Walker({
    spawn: { position: new Vector3(0, 0, 0), yaw: 0, pitch: 0 },
    mode,
    eyeHeight: EYE,
    boundsRadius,
    reducedMotion: false,
  });
  if (scene) w.attachCollider(new Collider(quads(scene)), false);
  return w;
}

/** Runs frames of 1/60 s while `keys` are held until `until` holds (or `maxSeconds` pass). */
function hold(w: Walker, keys: string[], maxSeconds: number, until: () => boolean = () => false) {
  keys.forEach((k) => w.keys.add(k));
  for (let t = 0; t < maxSeconds && !until(); t += 1 / 60) w.frame(1 / 60);
  w.releaseInput();
}

describe('walking on the collision mesh', () => {
  it('stands on the ground after spawning above it', () => {
    const w = walker([floor(-10, 10, -10, 10)]);
    w.options.spawn.position.set(0, 5, 0);
    w.resetToSpawn();
    expect(w.eye.y).toBeCloseTo(EYE, 5);
  });

  it('climbs a 0.3 step', () => {
    const w = walker([floor(-10, 10, -2, 10), floor(-10, 10, -10, -2, 0.3), wallAcrossX(-10, 10, -2, 0, 0.3)]);
    hold(w, ['KeyW'], 6, () => w.eye.z < -3);
    expect(w.eye.z).toBeLessThan(-3);
    expect(w.eye.y).toBeCloseTo(0.3 + EYE, 3);
  });

  it('stops at a ramp too steep to step onto', () => {
    // Rises 1.5 over a run of 1: |normal.y| ≈ 0.55, just below the slope limit.
    const w = walker([floor(-10, 10, -2, 10), ramp(-10, 10, -2, 1, 1.5), floor(-10, 10, -10, -3, 1.5)]);
    hold(w, ['KeyW'], 6);
    expect(w.eye.z).toBeGreaterThan(-2.05);
    expect(w.eye.y).toBeLessThan(EYE + 0.05);
  });

  it('slides along a wall it walks into at an angle', () => {
    const w = walker([floor(-20, 20, -20, 20), wallAcrossX(-20, 20, -2, 0, 3)]);
    hold(w, ['KeyW', 'KeyD'], 6, () => w.eye.x > 4);
    expect(w.eye.x).toBeGreaterThan(4);
    expect(w.eye.z).toBeGreaterThan(-2 + 0.38 - 0.01);
    expect(w.eye.y).toBeCloseTo(EYE, 3);
  });

  it('comes home after falling more than 4 below the mesh', () => {
    const w = walker([floor(-1, 1, -1, 1)]);
    let fell = false;
    let home = false;
    hold(w, ['KeyW'], 10, () => {
      fell ||= w.eye.y < -2;
      home = fell && w.eye.distanceTo(w.home) < 0.1;
      return home;
    });
    expect([fell, home]).toEqual([true, true]);
  });

  it('lands on the ground below when switching from flight to walking', () => {
    const w = walker([floor(-10, 10, -10, 10)], 'fly');
    w.eye.y = 7;
    w.setMode('walk');
    expect(w.eye.y).toBeCloseTo(EYE, 5);
  });
});

describe('moving without a collision mesh', () => {
  it.each([
    ['walk', 6],
    ['walk', 1.2],
    ['fly', 6],
  ] as const)('%s mode stays within the soft circle of radius %d', (mode, radius) => {
    const w = walker(null, mode, radius);
    hold(w, ['KeyW', 'ShiftLeft'], 10);
    const d = Math.hypot(w.eye.x, w.eye.z);
    expect(d).toBeLessThan(radius + 0.05);
    expect(d).toBeGreaterThan(radius - 0.5);
    if (mode === 'walk') expect(w.eye.y).toBe(0);
  });

  it('flies up along the view and is held within 0.6 of the radius vertically', () => {
    const w = walker(null, 'fly');
    hold(w, ['Space'], 10);
    expect(w.eye.y).toBeGreaterThan(3.4);
    expect(w.eye.y).toBeLessThan(3.65);
  });

  it('walks slower in a small world', () => {
    expect(walker(null, 'walk', 1.2).speedScale).toBeCloseTo(0.4);
  });
});

describe('looking and resetting', () => {
  it.each([
    [62, 100, 0, -0.34, 0],
    [74, 100, 0, -0.34 * (74 / 62), 0],
    [62, 0, -10000, 0, 1.45],
  ])('at fov %d a drag of (%d, %d) turns to yaw %f, pitch %f', (fov, dx, dy, yaw, pitch) => {
    const w = walker(null);
    w.look(dx, dy, fov);
    expect(w.targetYaw).toBeCloseTo(yaw, 6);
    expect(w.targetPitch).toBeCloseTo(pitch, 6);
  });

  it('glides back home over 0.8 s, or jumps with reduced motion', () => {
    for (const reducedMotion of [false, true]) {
      const w = walker(null);
      Object.assign(w.options, { reducedMotion });
      hold(w, ['KeyW'], 1);
      w.look(200, 0, 62);
      w.startReset();
      if (!reducedMotion) {
        w.frame(0.4);
        expect(w.eye.distanceTo(w.home)).toBeGreaterThan(0.01);
        for (let i = 0; i < 10; i++) w.frame(0.05);
        expect(w.resetting).toBe(false);
      }
      expect(w.eye.distanceTo(w.home)).toBeLessThan(1e-9);
      expect(w.targetYaw).toBe(0);
    }
  });

  it('settles after input ends', () => {
    const w = walker([floor(-10, 10, -10, 10)]);
    hold(w, ['KeyA'], 1);
    expect(w.active).toBe(true);
    for (let i = 0; i < 600 && w.active; i++) w.frame(1 / 60);
    expect(w.active).toBe(false);
  });
});
