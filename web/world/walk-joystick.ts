// The touch joystick's geometry: the knob offset and the move input it gives.
export const DEAD_ZONE = 0.12;

export interface StickInput {
  knob: { x: number; y: number };
  move: { x: number; y: number };
}

/** Pointer offset (dx, dy) from the centre, stick radius r. */
export function stickInput(dx: number, dy: number, r: number): StickInput {
  const distance = Math.hypot(dx, dy);
  const clamp = distance > r ? r / distance : 1;
  const n = Math.min(1, distance / r);
  const k = n > DEAD_ZONE ? (n - DEAD_ZONE) / (1 - DEAD_ZONE) / n : 0;
  return { knob: { x: dx * clamp, y: dy * clamp }, move: { x: (dx / r) * k, y: (-dy / r) * k } };
}
