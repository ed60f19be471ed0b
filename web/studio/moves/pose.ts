import type { PerspectiveCamera } from 'three';

export type Vec3 = readonly [number, number, number];

/**
 * A camera pose in the reconstruction's own camera frame (x right, y down,
 * z forward toward the scene). The identity pose is the photo's viewpoint.
 */
export interface CameraPose {
  pos: Vec3;
  fovScale: number;
  /** Offset of the look-at point from the focus point; zero when missing. */
  look?: Vec3;
  /** Roll about the viewing axis in radians; 0 when missing. */
  roll?: number;
}

/** Distance from the photo's viewpoint to the focus point, in scene units. */
export const FOCUS_DISTANCE = 1.8;
/** Vertical field of view of the studio camera right after load, degrees. */
export const BASE_FOV = 50;

export const IDENTITY_POSE: CameraPose = { pos: [0, 0, 0], fovScale: 1 };

const ZERO: Vec3 = [0, 0, 0];

export function easeInOutQuad(u: number): number {
  return u < 0.5 ? 2 * u * u : 1 - (2 - 2 * u) ** 2 / 2;
}

const lerp = (a: number, b: number, e: number) => a + (b - a) * e;
const lerp3 = (a: Vec3, b: Vec3, e: number): Vec3 => [lerp(a[0], b[0], e), lerp(a[1], b[1], e), lerp(a[2], b[2], e)];

/** Eased blend from a to b; u is clamped to [0, 1]. */
export function blendPose(a: CameraPose, b: CameraPose, u: number): CameraPose {
  const e = easeInOutQuad(Math.min(1, Math.max(0, u)));
  return {
    pos: lerp3(a.pos, b.pos, e),
    fovScale: lerp(a.fovScale, b.fovScale, e),
    look: lerp3(a.look ?? ZERO, b.look ?? ZERO, e),
    roll: lerp(a.roll ?? 0, b.roll ?? 0, e),
  };
}

/** Shifts a pose's position, keeping aim, field of view and roll. */
export function offsetPose(pose: CameraPose, by: Vec3): CameraPose {
  return { ...pose, pos: [pose.pos[0] + by[0], pose.pos[1] + by[1], pose.pos[2] + by[2]] };
}

/** Vertical field of view in degrees for a pose's fovScale. */
export function poseFov(fovScale: number, baseFov = BASE_FOV): number {
  const half = (baseFov * Math.PI) / 360;
  return (2 * Math.atan(Math.tan(half) * fovScale) * 180) / Math.PI;
}

/** Places the world-frame camera (y up, looking along −z) at a move-space pose. */
export function applyPose(camera: PerspectiveCamera, pose: CameraPose, baseFov = BASE_FOV): void {
  const roll = pose.roll ?? 0;
  const look = pose.look ?? ZERO;
  camera.up.set(Math.sin(roll), Math.cos(roll), 0);
  camera.position.set(pose.pos[0], -pose.pos[1], -pose.pos[2]);
  camera.lookAt(look[0], -look[1], -FOCUS_DISTANCE - look[2]);
  camera.fov = poseFov(pose.fovScale, baseFov);
  camera.updateProjectionMatrix();
}
