// Lifting painted strokes into 3D: each stroke keeps its picture from its own
// viewpoint (every point stays on its pixel's ray) and takes the depth at
// which it stays in the sphere and crosses the other two views least.
import { Lcg } from './lcg';
import { SCULPTURE } from './params';
import type { Stroke2D } from './paint';
import { dot, frameOf, pixelRay, VIEWPOINTS, type Frame, type Vec3, type Viewpoint } from './views';

const SAMPLE_SPACING = 8;
const SPHERE_PENALTY = 6;
const JITTER = 0.04;

export interface LiftedStroke {
  view: number;
  /** x, y, z per point. */
  xyz: Float64Array;
  rgb: Uint8Array;
}

/** Candidate depths, evenly from the near to the far side of the sphere. */
const CANDIDATE_DEPTHS = Array.from(
  { length: SCULPTURE.candidates },
  (_, i) => SCULPTURE.distance - SCULPTURE.radius + (2 * SCULPTURE.radius * i) / (SCULPTURE.candidates - 1),
);

/** Indices of the points the cost looks at: the first, one every 8 pixels of path, the last. */
function samplePoints(pts: Float32Array): number[] {
  const count = pts.length / 2;
  const out = [0];
  let run = 0;
  for (let i = 1; i < count; i++) {
    run += Math.hypot(pts[i * 2] - pts[i * 2 - 2], pts[i * 2 + 1] - pts[i * 2 - 1]);
    if (run >= SAMPLE_SPACING) {
      out.push(i);
      run = 0;
    }
  }
  if (out[out.length - 1] !== count - 1) out.push(count - 1);
  return out;
}

/**
 * A sample's place at depth d is origin + ray × d, so everything the cost
 * needs is linear (or, for the distance from the centre, quadratic) in d.
 * Per sample the scratch holds |origin + ray d|² = c0 + c1 d + c2 d², then
 * for each other view (a·r, a·u, a·f) as base + slope × d.
 */
const PER_SAMPLE = 3 + 2 * 6;
const MAX_SAMPLES = 16;
const scratch = new Float64Array(MAX_SAMPLES * PER_SAMPLE);

function storeSample(at: number, own: Viewpoint, ray: Vec3, others: readonly Viewpoint[]): void {
  const o = own.position;
  scratch[at] = dot(o, o);
  scratch[at + 1] = 2 * dot(o, ray);
  scratch[at + 2] = dot(ray, ray);
  let k = at + 3;
  for (const v of others) {
    const rel: Vec3 = [o[0] - v.position[0], o[1] - v.position[1], o[2] - v.position[2]];
    scratch[k++] = dot(rel, v.right);
    scratch[k++] = dot(ray, v.right);
    scratch[k++] = dot(rel, v.up);
    scratch[k++] = dot(ray, v.up);
    scratch[k++] = dot(rel, v.forward);
    scratch[k++] = dot(ray, v.forward);
  }
}

/** How much the n stored samples at depth d disturb the other views, plus the penalty for leaving the sphere. */
function depthCost(n: number, d: number, frame: Frame, norm: number): number {
  const { radius } = SCULPTURE;
  let cost = 0;
  for (let s = 0; s < n; s++) {
    const at = s * PER_SAMPLE;
    const reach = Math.sqrt(scratch[at] + scratch[at + 1] * d + scratch[at + 2] * d * d);
    if (reach > radius) cost += (SPHERE_PENALTY * (reach - radius)) / n;
  }
  const { width, height, t, ta } = frame;
  for (let v = 0; v < 2; v++) {
    let px = 0, py = 0, pv = 0, sum = 0;
    for (let s = 0; s < n; s++) {
      const k = s * PER_SAMPLE + 3 + v * 6;
      const z = scratch[k + 4] + scratch[k + 5] * d;
      const x = ((scratch[k] + scratch[k + 1] * d) / (z * ta) + 1) / 2 * width;
      const y = (1 - (scratch[k + 2] + scratch[k + 3] * d) / (z * t)) / 2 * height;
      const visible = z > 0 && x > 0 && x < width && y > 0 && y < height ? 1 : 0;
      if (n === 1) sum = visible;
      else if (s > 0) sum += (Math.hypot(x - px, y - py) * (visible + pv)) / 2;
      px = x;
      py = y;
      pv = visible;
    }
    cost += n === 1 ? sum : sum / norm;
  }
  return cost;
}

const OTHERS = [0, 1, 2].map((k) => VIEWPOINTS.filter((_, i) => i !== k));

/** Lifts one stroke of view k to its least disturbing depth. */
function liftStroke(stroke: Stroke2D, k: number, frame: Frame, random: Lcg): LiftedStroke {
  const own = VIEWPOINTS[k];
  const { pts } = stroke;
  const samples = samplePoints(pts);
  samples.forEach((i, s) => storeSample(s * PER_SAMPLE, own, pixelRay(own, frame, pts[i * 2], pts[i * 2 + 1]), OTHERS[k]));
  const n = samples.length;
  const norm = n > 1 ? SAMPLE_SPACING * (n - 1) : 1;
  let best = 0;
  let bestCost = Infinity;
  for (const d of CANDIDATE_DEPTHS) {
    const cost = depthCost(n, d, frame, norm) + JITTER * random.next();
    if (cost < bestCost) {
      bestCost = cost;
      best = d;
    }
  }
  const count = pts.length / 2;
  const xyz = new Float64Array(count * 3);
  for (let i = 0; i < count; i++) {
    const ray = pixelRay(own, frame, pts[i * 2], pts[i * 2 + 1]);
    for (let c = 0; c < 3; c++) xyz[i * 3 + c] = own.position[c] + ray[c] * best;
  }
  return { view: k, xyz, rgb: stroke.rgb };
}

const PROGRESS_EVERY = 2000;

/** Lifts the strokes of the three views, in view order; `onProgress` gets the done fraction every 2000 strokes. */
export function liftStrokes(
  perView: Stroke2D[][],
  width: number,
  height: number,
  onProgress: (done: number) => void = () => undefined,
): LiftedStroke[] {
  const frame = frameOf(width, height);
  const random = new Lcg(7);
  const total = perView.reduce((n, list) => n + list.length, 0);
  const out: LiftedStroke[] = [];
  perView.forEach((strokes, k) => {
    for (const stroke of strokes) {
      out.push(liftStroke(stroke, k, frame, random));
      if (out.length % PROGRESS_EVERY === 0) onProgress(out.length / total);
    }
  });
  return out;
}
