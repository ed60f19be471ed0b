import { BufferGeometry, Matrix4, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { fitCollider, mirrorCandidates, sampleSplats, type FitPacing } from './collider-fit';
import { floor, quads, ramp, wallAcrossX } from './testing/shapes';
import { worldTransform } from './world-frame';

/** An asymmetric little scene in world space (metres, y up). */
const scene = () =>
  quads([floor(-4, 4, -4, 4), wallAcrossX(-4, 1, -3, 0, 2.5), ramp(1, 4, 1, 2, 1), floor(-4, -2, 2, 4, 0.8)]);

/** Deterministic points on the triangles of a geometry. */
function surfacePoints(geometry: BufferGeometry, count: number): Vector3[] {
  const p = geometry.getAttribute('position');
  const triangles = p.count / 3;
  let seed = 7;
  const rand = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
  return Array.from({ length: count }, () => {
    const t = Math.floor(rand() * triangles) * 3;
    let u = rand();
    let v = rand();
    if (u + v > 1) [u, v] = [1 - u, 1 - v];
    const a = new Vector3().fromBufferAttribute(p, t);
    const b = new Vector3().fromBufferAttribute(p, t + 1).sub(a);
    const c = new Vector3().fromBufferAttribute(p, t + 2).sub(a);
    return a.addScaledVector(b, u).addScaledVector(c, v);
  });
}

const pacing = (cancelAfterYields = Infinity): FitPacing & { yields: number } => {
  let clock = 0;
  const p = {
    yields: 0,
    now: () => (clock += 1),
    yieldTurn: async () => void p.yields++,
    cancelled: () => p.yields >= cancelAfterYields,
  };
  return p;
};

const WORLD = worldTransform({ metricScale: 1.5, groundOffset: 0.4 });

/** The scene as a file would hold it: in file coordinates, optionally mirrored. */
function meshFile(mirror = new Matrix4()) {
  return scene().applyMatrix4(mirror.clone().multiply(WORLD.clone().invert()));
}

describe('fitting the collision mesh to the splats', () => {
  const samples = surfacePoints(scene(), 400);

  it.each([
    [{}, 8],
    [{ coordinate: 'y-up' }, 8],
    [{ metricScale: 2 }, 16],
    [{ groundOffset: 1 }, 16],
  ])('lists the mirror candidates of %j without repeats (%i)', (frame, count) => {
    const candidates = mirrorCandidates(worldTransform(frame));
    expect(candidates).toHaveLength(count);
    expect(candidates[0].equals(worldTransform(frame))).toBe(true);
  });

  it.each([
    ['as stored', new Matrix4()],
    ['mirrored in x', new Matrix4().makeScale(-1, 1, 1)],
    ['mirrored in y and z', new Matrix4().makeScale(1, -1, -1)],
  ])('places a mesh %s where the splats are', async (_name, mirror) => {
    const result = await fitCollider(meshFile(mirror), samples, WORLD, pacing());
    expect(result.kind).toBe('fitted');
    if (result.kind !== 'fitted') return;
    expect(result.matrix.equals(WORLD.clone().multiply(mirror))).toBe(true);
    expect(result.score).toBeLessThan(1e-4);
  });

  it('refuses the mesh of another scene', async () => {
    const other = quads([floor(-3, 3, -3, 3, -2), wallAcrossX(-3, 3, 5, -2, 6)]).applyMatrix4(WORLD.clone().invert());
    const result = await fitCollider(other, samples, WORLD, pacing());
    expect(result.kind).toBe('rejected');
  });

  it('takes the world transform untested without samples', async () => {
    const result = await fitCollider(quads([floor(-1, 1, -1, 1, 50)]), [], WORLD, pacing());
    expect(result).toMatchObject({ kind: 'fitted', score: 0 });
  });

  it('yields while it works and stops once cancelled', async () => {
    const p = pacing(2);
    expect(await fitCollider(meshFile(), samples, WORLD, p)).toEqual({ kind: 'cancelled' });
    expect(p.yields).toBe(2);
  });

  it('samples at most 400 opaque splat centres, evenly spread, world-transformed', () => {
    const calls: number[] = [];
    const samplesOf = sampleSplats(
      {
        count: 1000,
        center: (i, out) => (calls.push(i), out.set(i, 1, 1)),
        opacity: (i) => (i % 4 === 0 ? 0.2 : 0.9),
      },
      worldTransform({}),
    );
    expect(samplesOf.length).toBeLessThanOrEqual(400);
    expect(calls.slice(0, 3)).toEqual([2, 6, 10]);
    expect(samplesOf[0].toArray().map((v) => Math.round(v))).toEqual([2, -1, -1]);
  });
});
