import { PerspectiveCamera, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import type { SplatViewer } from '../viewer/splat-viewer';
import { capturePlan, captureViews } from './capture';

describe('three-view capture', () => {
  it.each([
    ['no splat in front: the default depth', [], { side: 0.14 * 1.8, lift: 0.03 * 1.8, target: 1.2 * 1.8 }],
    ['depths 1..10: near 2, target the 30 % depth', [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], { side: 0.28, lift: 0.06, target: 4 }],
    ['one near cluster: at least 1.2 × near', [2, 2, 2, 2, 9], { side: 0.28, lift: 0.06, target: 2.4 }],
  ])('%s', (_, depths, expected) => {
    const plan = capturePlan(Float64Array.from(depths));
    for (const key of ['side', 'lift', 'target'] as const) expect(plan[key]).toBeCloseTo(expected[key], 9);
  });

  it('puts camera and controls back when drawing fails', async () => {
    const camera = new PerspectiveCamera(50, 1.5, 0.1, 100);
    camera.position.set(0.3, -0.2, 0.1);
    camera.lookAt(1, 0, -4);
    camera.up.set(0, 1, 0);
    const before = { position: camera.position.clone(), quaternion: camera.quaternion.clone(), fov: camera.fov };
    const poses: Vector3[] = [];
    const viewer = {
      camera,
      controls: { enabled: true },
      renderer: { domElement: { style: { filter: '' } } },
      splatCount: 3,
      splatCenter: (i: number, out: Vector3) => out.set(0, 0, -2 - i),
      prepareFrame: async () => {
        poses.push(camera.position.clone());
        throw new Error('context lost');
      },
      requestRedraw: () => undefined,
    } as unknown as SplatViewer;
    await expect(captureViews(viewer, 50)).rejects.toThrow('context lost');
    expect(poses).toHaveLength(1);
    expect(poses[0].x).toBeCloseTo(-0.28, 9); // the left view first: 0.14 × the near depth 2
    expect(camera.position.equals(before.position)).toBe(true);
    expect(camera.quaternion.equals(before.quaternion)).toBe(true);
    expect(camera.fov).toBe(before.fov);
    expect(viewer.controls.enabled).toBe(true);
  });
});
