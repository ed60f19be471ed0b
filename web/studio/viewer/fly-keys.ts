// Free flight: which keys fly, when a key press may move the camera, and the
// per-frame step on the ground plane.
import { Vector3, type PerspectiveCamera } from 'three';

/** Direction of each fly key as (right, up, forward). */
export const FLY_KEYS: Readonly<Record<string, readonly [number, number, number]>> = {
  KeyW: [0, 0, 1],
  ArrowUp: [0, 0, 1],
  KeyS: [0, 0, -1],
  ArrowDown: [0, 0, -1],
  KeyA: [-1, 0, 0],
  ArrowLeft: [-1, 0, 0],
  KeyD: [1, 0, 0],
  ArrowRight: [1, 0, 0],
  Space: [0, 1, 0],
  ShiftLeft: [0, -1, 0],
  ShiftRight: [0, -1, 0],
};

/** Units per second. */
export const FLY_SPEED = 0.9;

export function isEditableTarget(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== 'string') return false;
  return /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName) || el.isContentEditable;
}

export function isOnScreen(el: Element): boolean {
  const r = el.getBoundingClientRect();
  return r.width > 0 && r.bottom > 0 && r.top < window.innerHeight;
}

/** Whether a key-down may be taken as a fly key. */
export function acceptsFlyKey(e: KeyboardEvent, host: Element, live: boolean): boolean {
  return live && e.code in FLY_KEYS && !e.ctrlKey && !e.metaKey && !e.altKey && !isEditableTarget(e.target) && isOnScreen(host);
}

/** Sign of each summed component of the held keys' directions. */
export function heldDirection(held: ReadonlySet<string>): [number, number, number] {
  const sum = [0, 0, 0];
  for (const code of held) FLY_KEYS[code]?.forEach((v, i) => (sum[i] += v));
  return [Math.sign(sum[0]), Math.sign(sum[1]), Math.sign(sum[2])];
}

const UP = new Vector3(0, 1, 0);

/** World-space step for a held direction over dt seconds; zero length when nothing moves. */
export function flyStep(camera: PerspectiveCamera, [x, y, z]: readonly number[], dt: number): Vector3 {
  const forward = camera.getWorldDirection(new Vector3()).setY(0);
  if (forward.lengthSq() < 1e-8) forward.set(0, 0, -1).applyQuaternion(camera.quaternion).setY(0);
  forward.normalize();
  const right = new Vector3().crossVectors(forward, UP).normalize();
  const move = forward.multiplyScalar(z).add(right.multiplyScalar(x)).add(UP.clone().multiplyScalar(y));
  if (move.lengthSq() === 0) return move;
  return move.normalize().multiplyScalar(FLY_SPEED * dt);
}
