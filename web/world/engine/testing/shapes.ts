// Tiny collision scenes built from quads, for the movement and fitting tests.
import { BufferAttribute, BufferGeometry } from 'three';

export type Point = readonly [number, number, number];
export type Quad = readonly [Point, Point, Point, Point];

/** A non-indexed triangle geometry, two triangles per quad. */
export function quads(list: readonly Quad[]): BufferGeometry {
  const positions = list.flatMap(([a, b, c, d]) => [a, b, c, a, c, d].flat());
  return new BufferGeometry().setAttribute('position', new BufferAttribute(new Float32Array(positions), 3));
}

/** Horizontal rectangle at height y. */
export const floor = (x0: number, x1: number, z0: number, z1: number, y = 0): Quad => [
  [x0, y, z0],
  [x1, y, z0],
  [x1, y, z1],
  [x0, y, z1],
];

/** Vertical wall across x at depth z. */
export const wallAcrossX = (x0: number, x1: number, z: number, y0: number, y1: number): Quad => [
  [x0, y0, z],
  [x1, y0, z],
  [x1, y1, z],
  [x0, y1, z],
];

/** Ramp rising towards −z from height 0 at z0 to `rise` at z0 − run. */
export const ramp = (x0: number, x1: number, z0: number, run: number, rise: number): Quad => [
  [x0, 0, z0],
  [x1, 0, z0],
  [x1, rise, z0 - run],
  [x0, rise, z0 - run],
];
