// Fits a collision mesh to the splats it belongs to: which mirror of the world
// transform puts the mesh where the splats are, or none when it belongs to
// another scene. Renderer-free; it yields to the caller every few
// milliseconds so frames keep flowing.
import { BufferGeometry, Matrix4, Mesh, Vector3, type Object3D } from 'three';
import { mergeGeometries } from 'three/examples/jsm/utils/BufferGeometryUtils.js';
import { MeshBVH } from 'three-mesh-bvh';

export const MAX_SAMPLES = 400;
const MIN_OPACITY = 0.5;
const SLICE_MS = 8;

/** Every mesh's triangles in scene coordinates, merged into one geometry without groups; null without any. */
export function collisionGeometry(root: Object3D): BufferGeometry | null {
  root.updateMatrixWorld(true);
  const parts: BufferGeometry[] = [];
  root.traverse((node) => {
    if (!(node instanceof Mesh)) return;
    const position = node.geometry?.getAttribute('position');
    if (!position) return;
    const part = new BufferGeometry();
    part.setAttribute('position', position.clone());
    if (node.geometry.index) part.setIndex(node.geometry.index.clone());
    part.applyMatrix4(node.matrixWorld);
    parts.push(part.index ? part.toNonIndexed() : part);
  });
  if (parts.length === 0) return null;
  const merged = parts.length === 1 ? parts[0] : mergeGeometries(parts, false);
  if (parts.length > 1) parts.forEach((p) => p.dispose());
  if (!merged) throw new Error('collision meshes do not merge');
  return merged;
}

export interface SplatAccess {
  count: number;
  /** Centre of splat i in the file's coordinates. */
  center(i: number, out: Vector3): Vector3;
  opacity(i: number): number;
}

/** Up to 400 evenly spread opaque splat centres, world-transformed. */
export function sampleSplats(splats: SplatAccess | null, world: Matrix4): Vector3[] {
  if (!splats) return [];
  const step = Math.max(1, Math.floor(splats.count / MAX_SAMPLES));
  const samples: Vector3[] = [];
  for (let i = 0, visited = 0; i < splats.count && visited < MAX_SAMPLES; i += step, visited++) {
    if (splats.opacity(i) > MIN_OPACITY) samples.push(splats.center(i, new Vector3()).applyMatrix4(world));
  }
  return samples;
}

/** Diagonal of the samples' bounding box. */
export function sampleSize(samples: readonly Vector3[]): number {
  if (samples.length === 0) return 0;
  const min = samples[0].clone();
  const max = samples[0].clone();
  for (const s of samples) {
    min.min(s);
    max.max(s);
  }
  return max.distanceTo(min);
}

const MIRRORS: readonly Matrix4[] = [1, -1].flatMap((x) =>
  [1, -1].flatMap((y) => [1, -1].map((z) => new Matrix4().makeScale(x, y, z))),
);

/** The world transform times each mirror, then the bare mirrors, without repeats. */
export function mirrorCandidates(world: Matrix4): Matrix4[] {
  const all = [...MIRRORS.map((m) => world.clone().multiply(m)), ...MIRRORS.map((m) => m.clone())];
  return all.filter((m, i) => all.findIndex((other) => other.equals(m)) === i);
}

export interface FitPacing {
  now: () => number;
  /** Gives the event loop a turn. */
  yieldTurn: () => Promise<void>;
  cancelled: () => boolean;
}

export type FitResult =
  | { kind: 'fitted'; matrix: Matrix4; score: number }
  | { kind: 'rejected'; score: number }
  | { kind: 'cancelled' };

/** Scores candidates by median sample distance, giving the event loop a turn every 8 ms. */
class Scorer {
  private sliceStart: number;
  private readonly local = new Vector3();

  constructor(
    private readonly bvh: MeshBVH,
    private readonly samples: readonly Vector3[],
    private readonly pacing: FitPacing,
  ) {
    this.sliceStart = pacing.now();
  }

  /** Median distance (world units) from the samples to the mesh placed by `candidate`; null once cancelled. */
  async score(candidate: Matrix4): Promise<number | null> {
    const inverse = candidate.clone().invert();
    const scale = new Vector3().setFromMatrixColumn(candidate, 0).length();
    const distances: number[] = [];
    for (const sample of this.samples) {
      if (this.pacing.now() - this.sliceStart >= SLICE_MS) {
        await this.pacing.yieldTurn();
        if (this.pacing.cancelled()) return null;
        this.sliceStart = this.pacing.now();
      }
      const hit = this.bvh.closestPointToPoint(this.local.copy(sample).applyMatrix4(inverse));
      distances.push(hit ? hit.distance * scale : Infinity);
    }
    distances.sort((a, b) => a - b);
    return distances[Math.floor(distances.length / 2)];
  }
}

/**
 * Picks the candidate placement with the smallest median distance (the first
 * of equals) and accepts it below max(0.08, 0.04 × the samples' size).
 */
export async function fitCollider(
  geometry: BufferGeometry,
  samples: readonly Vector3[],
  world: Matrix4,
  pacing: FitPacing,
): Promise<FitResult> {
  if (samples.length === 0) return { kind: 'fitted', matrix: world.clone(), score: 0 };
  const scorer = new Scorer(new MeshBVH(geometry), samples, pacing);
  let best = { matrix: world, score: Infinity };
  for (const candidate of mirrorCandidates(world)) {
    const s = await scorer.score(candidate);
    if (s === null) return { kind: 'cancelled' };
    if (s < best.score) best = { matrix: candidate, score: s };
  }
  if (best.score < Math.max(0.08, 0.04 * sampleSize(samples))) return { kind: 'fitted', matrix: best.matrix, score: best.score };
  return { kind: 'rejected', score: best.score };
}
