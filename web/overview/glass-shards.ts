// The invitation's glass: eight shard outlines over one set of points, scaled
// to the section's aspect and each shrunk inward along its mitred edge normals
// so that a thin gap runs between neighbours.
export type Point = readonly [number, number];

const P: Record<string, Point> = {
  TL: [-1, 1], T1: [-0.42, 1], T2: [0.36, 1], TR: [1, 1], L1: [-1, -0.1], R1: [1, 0.12],
  BL: [-1, -1], B1: [-0.2, -1], B2: [0.42, -1], BR: [1, -1],
  A: [-0.5, 0.35], B: [0.12, 0.08], C: [0.58, 0.42], D: [-0.12, -0.45], E: [0.66, -0.3],
};

const SHARDS = [
  ['TL', 'T1', 'A', 'L1'], ['T1', 'T2', 'C', 'B', 'A'], ['T2', 'TR', 'R1', 'C'], ['L1', 'A', 'D', 'B1', 'BL'],
  ['A', 'B', 'D'], ['D', 'B', 'E', 'B2', 'B1'], ['B', 'C', 'R1', 'E'], ['E', 'R1', 'BR', 'B2'],
];
export const SHARD_GAP = 0.029;

function signedArea(poly: readonly Point[]): number {
  let sum = 0;
  poly.forEach(([x, y], i) => {
    const [nx, ny] = poly[(i + 1) % poly.length];
    sum += x * ny - nx * y;
  });
  return sum / 2;
}

/** Moves every edge of a counter-clockwise polygon inward by `d`; corners meet at the mitre. */
export function shrinkPolygon(poly: readonly Point[], d: number): Point[] {
  const n = poly.length;
  const inward = (i: number): Point => {
    const [ax, ay] = poly[i];
    const [bx, by] = poly[(i + 1) % n];
    const len = Math.hypot(bx - ax, by - ay);
    return [-(by - ay) / len, (bx - ax) / len];
  };
  return poly.map(([x, y], i) => {
    const a = inward((i - 1 + n) % n);
    const b = inward(i);
    const mx = a[0] + b[0];
    const my = a[1] + b[1];
    const k = d / (1 + a[0] * b[0] + a[1] * b[1]);
    return [x + mx * k, y + my * k];
  });
}

/** The eight shards for a section of the given aspect (width / height), counter-clockwise and shrunk. */
export function shardOutlines(aspect: number): Point[][] {
  const sx = (aspect / 2) * 0.955;
  return SHARDS.map((names) => {
    const poly: Point[] = names.map((name) => [P[name][0] * sx, P[name][1] * 0.45]);
    if (signedArea(poly) < 0) poly.reverse();
    return shrinkPolygon(poly, SHARD_GAP);
  });
}
