// The landing view's camera: where a drag, the pointer and the scroll depth
// put it, how it eases there and the field of view that keeps the photo's edges
// out of sight.
import type { ShowcaseScene } from './scenes';

export interface Vec2 {
  x: number;
  y: number;
}

export interface Offset {
  x: number;
  y: number;
  z: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const EASE = 0.065;
const REST = 5e-5;

/** Where the camera heads: drag target T, hover H and scroll depth, scaled by the scene's reach. */
export function cameraTarget(t: Vec2, hover: Vec2, depth: number, reach: number, reduced: boolean): Offset {
  const h = reduced ? { x: 0, y: 0 } : hover;
  const d = reduced ? 0 : depth;
  return {
    x: clamp((0.58 * t.x - 0.1 * h.x) * reach, -0.68 * reach, 0.68 * reach),
    y: clamp((0.3 * t.y + 0.045 * h.y) * reach, -0.345 * reach, 0.345 * reach),
    z: 0.5 * d * reach,
  };
}

/** One frame's step of the offset towards the target; false when it is already there. */
export function easeOffset(f: Offset, target: Offset): boolean {
  const dx = target.x - f.x, dy = target.y - f.y, dz = target.z - f.z;
  if (Math.abs(dx) + Math.abs(dy) + Math.abs(dz) < REST) return false;
  f.x += dx * EASE;
  f.y += dy * EASE;
  f.z += dz * EASE;
  return true;
}

/** The photo's half-height in tangent units as seen through a window of `aspect`. */
export function photoExtent(scene: ShowcaseScene, aspect: number): number {
  return Math.min(scene.h / (2 * scene.fy), scene.w / (2 * scene.fy) / aspect);
}

/** Vertical field of view (degrees): narrower as the camera moves off centre. */
export function fieldOfView(f: Offset, reach: number, extent: number): number {
  const m = Math.max(Math.abs(f.x) / (0.68 * reach), Math.abs(f.y) / (0.345 * reach));
  return (2 * Math.atan(extent * (0.95 - 0.045 * m)) * 180) / Math.PI;
}

/** Drag target from a mouse or pen drag of (dx, dy) pixels over a view of width × height. */
export function dragTarget(start: Vec2, dx: number, dy: number, width: number, height: number, touch: boolean): Vec2 {
  return {
    x: clamp(start.x - (dx / width) * 3, -1, 1),
    y: touch ? start.y : clamp(start.y + (dy / height) * 2.4, -1, 1),
  };
}

/** Pixel-ratio steps from the top ratio down to the start ratio. */
export function resolutionLadder(top: number, start: number): number[] {
  if (top - start <= 0.01) return [start];
  return [top, Math.round(((top + start) / 2) * 100) / 100, start];
}
