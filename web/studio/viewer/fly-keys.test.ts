import { describe, expect, it } from 'vitest';
import { PerspectiveCamera } from 'three';
import { flyStep, heldDirection } from './fly-keys';

describe('fly keys', () => {
  it.each([
    [['KeyW'], [0, 0, 1]],
    [['KeyW', 'ArrowUp'], [0, 0, 1]],
    [['KeyW', 'KeyS'], [0, 0, 0]],
    [['KeyA', 'Space', 'ArrowDown'], [-1, 1, -1]],
    [['ShiftLeft', 'ShiftRight', 'KeyD'], [1, -1, 0]],
    [['KeyQ'], [0, 0, 0]],
  ])('%j flies %j', (keys, direction) => {
    expect(heldDirection(new Set(keys)).map((v) => v + 0)).toEqual(direction);
  });

  it('moves on the ground plane at 0.9 units per second, whatever the pitch', () => {
    const camera = new PerspectiveCamera();
    camera.lookAt(0, -1, -1); // looking down 45°
    const forward = flyStep(camera, [0, 0, 1], 0.5);
    expect(forward.y).toBeCloseTo(0, 9);
    expect(forward.z).toBeCloseTo(-0.45, 9);
    const diagonal = flyStep(camera, [1, 1, 1], 1);
    expect(diagonal.length()).toBeCloseTo(0.9, 9);
    expect(diagonal.x).toBeGreaterThan(0);
  });

  it('still finds forward when looking straight down', () => {
    const camera = new PerspectiveCamera();
    camera.up.set(0, 0, -1);
    camera.lookAt(0, -1, 0);
    const step = flyStep(camera, [0, 0, 1], 1);
    expect(step.length()).toBeCloseTo(0.9, 9);
    expect(step.y).toBeCloseTo(0, 9);
  });
});
