// Camera geometry of the sculpture viewer: flights between viewpoints,
// snapping, scattering, and sizing the picture and the lines to the stage.
import { Quaternion, Vector3 } from 'three';
import type { RenderTier } from '../../shared/tiers';

export type ViewChoice = '0' | '1' | '2' | 'free';

export const SNAP_DEGREES = 16;
const SHOWN_DEGREES = 0.8;
const Z = new Vector3(0, 0, 1);

export const easeInOutCubic = (p: number) => (p < 0.5 ? 4 * p * p * p : 1 - (2 - 2 * p) ** 3 / 2);

const degrees = (a: Vector3, b: Vector3) => (a.angleTo(b) * 180) / Math.PI;

/**
 * Camera position at progress p (0..1, eased here) of a flight round the
 * origin: the direction turns along the great circle, the distance changes
 * linearly.
 */
export function flightPosition(from: Vector3, to: Vector3, p: number, out = new Vector3()): Vector3 {
  const e = easeInOutCubic(Math.min(1, Math.max(0, p)));
  const q0 = new Quaternion().setFromUnitVectors(Z, from.clone().normalize());
  const q1 = new Quaternion().setFromUnitVectors(Z, to.clone().normalize());
  const distance = from.length() + (to.length() - from.length()) * e;
  return out.copy(Z).applyQuaternion(q0.slerp(q1, e)).multiplyScalar(distance);
}

/** The nearest view within `limit` degrees of the camera's direction, with its angle. */
export function nearestView(camera: Vector3, views: readonly Vector3[], limit: number): { index: number; angle: number } | null {
  let best: { index: number; angle: number } | null = null;
  views.forEach((view, index) => {
    const angle = degrees(camera, view);
    if (angle < limit && (!best || angle < best.angle)) best = { index, angle };
  });
  return best;
}

/** Where a released drag flies to, and for how long; null leaves the camera where it is. */
export function snapFlight(camera: Vector3, views: readonly Vector3[]): { index: number; ms: number } | null {
  const near = nearestView(camera, views, SNAP_DEGREES);
  return near && { index: near.index, ms: 700 + 90 * near.angle };
}

/** What the view control shows for a camera at rest. */
export function shownView(camera: Vector3, views: readonly Vector3[]): ViewChoice {
  const near = nearestView(camera, views, SHOWN_DEGREES);
  return near ? (String(near.index) as ViewChoice) : 'free';
}

/** A point on the far side, where the strokes look like a tangle. */
export function scatterPoint(viewDistance: number, random: () => number = Math.random): Vector3 {
  const polar = ((50 + 70 * random()) * Math.PI) / 180;
  const azimuth = (0.65 + 0.7 * random()) * Math.PI;
  return new Vector3().setFromSphericalCoords(1.55 * viewDistance, polar, azimuth);
}

/** Vertical field of view that keeps the picture's full width in a stage of the given aspect. */
export function stageFov(viewFov: number, stageAspect: number, imageAspect: number): number {
  if (stageAspect >= imageAspect) return viewFov;
  const half = (viewFov * Math.PI) / 360;
  return (2 * Math.atan((Math.tan(half) * imageAspect) / stageAspect) * 180) / Math.PI;
}

/** Line width in device pixels: thinner in a small picture, never below 0.55 of the stored width. */
export function lineWidthPixels(lineWidth: number, pixelRatio: number, stageHeight: number, viewFov: number, cameraFov: number): number {
  const tan = (fov: number) => Math.tan((fov * Math.PI) / 360);
  const pictureHeight = (stageHeight * tan(viewFov)) / tan(cameraFov);
  return lineWidth * pixelRatio * Math.max(0.55, pictureHeight / 900);
}

export function sculpturePixelRatio(tier: RenderTier, dpr: number): number {
  if (tier === 'ultra') return Math.min(1.25 * dpr, 2.5);
  if (tier === 'high') return Math.min(dpr, 2);
  return Math.min(dpr, 1.25);
}
