// The three viewpoints a sculpture reassembles from, and the rays and
// projections between their images and the scene.
import { SCULPTURE } from './params';

export type Vec3 = [number, number, number];

export interface Viewpoint {
  position: Vec3;
  forward: Vec3;
  right: Vec3;
  up: Vec3;
}

export const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a: Vec3, b: Vec3): Vec3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const normalise = (a: Vec3): Vec3 => {
  const l = Math.sqrt(dot(a, a));
  return [a[0] / l, a[1] / l, a[2] / l];
};

/** Viewpoint k (0, 1, 2): on a circle round the centre, looking at it. */
export function viewpoint(k: number): Viewpoint {
  const a = ((k - 1) * SCULPTURE.spread * Math.PI) / 180;
  const e = (SCULPTURE.elev[k] * Math.PI) / 180;
  const d = SCULPTURE.distance;
  const position: Vec3 = [d * Math.sin(a) * Math.cos(e), d * Math.sin(e), d * Math.cos(a) * Math.cos(e)];
  const forward = normalise([-position[0], -position[1], -position[2]]);
  const right = normalise(cross(forward, [0, 1, 0]));
  const up = cross(right, forward);
  return { position, forward, right, up };
}

export const VIEWPOINTS: readonly Viewpoint[] = [viewpoint(0), viewpoint(1), viewpoint(2)];

/** Screen geometry shared by every viewpoint of an image size. */
export interface Frame {
  width: number;
  height: number;
  /** tan(fov / 2) and aspect × tan(fov / 2). */
  t: number;
  ta: number;
}

export function frameOf(width: number, height: number): Frame {
  const t = Math.tan((SCULPTURE.fov * Math.PI) / 360);
  return { width, height, t, ta: (t * width) / height };
}

/** The ray through pixel (x, y) of a view; its forward component is 1, so depth d lands at position + ray × d. */
export function pixelRay(view: Viewpoint, frame: Frame, x: number, y: number): Vec3 {
  const sx = ((x / frame.width) * 2 - 1) * frame.ta;
  const sy = (1 - (y / frame.height) * 2) * frame.t;
  const { forward: f, right: r, up: u } = view;
  return [f[0] + sx * r[0] + sy * u[0], f[1] + sx * r[1] + sy * u[1], f[2] + sx * r[2] + sy * u[2]];
}

/** Screen position and depth of a world point in a view. */
export function project(view: Viewpoint, frame: Frame, p: Vec3): { x: number; y: number; z: number } {
  const a: Vec3 = [p[0] - view.position[0], p[1] - view.position[1], p[2] - view.position[2]];
  const z = dot(a, view.forward);
  return {
    x: (dot(a, view.right) / (z * frame.ta) + 1) / 2 * frame.width,
    y: (1 - dot(a, view.up) / (z * frame.t)) / 2 * frame.height,
    z,
  };
}

