// Springs for every glass control: given by period T (s) and damping ratio ζ,
// integrated with semi-implicit Euler in sub-steps of at most 1/240 s.

export const MAX_SUBSTEP = 1 / 240;

/** Preset for animated icons (stiffness 260, damping 28). */
export const ICON_SPRING = { stiffness: 260, damping: 28 } as const;

export interface SpringShape {
  period: number;
  damping: number;
}

export function springCoefficients({ period, damping }: SpringShape): { k: number; c: number } {
  const omega = (2 * Math.PI) / period;
  return { k: omega * omega, c: 2 * damping * omega };
}

/** Advances one spring by dt; returns the new position and velocity. */
export function integrateSpring(
  x: number,
  v: number,
  target: number,
  k: number,
  c: number,
  dt: number,
): [number, number] {
  const steps = Math.max(1, Math.ceil(dt / MAX_SUBSTEP - 1e-9));
  const h = dt / steps;
  for (let i = 0; i < steps; i++) {
    v += (-k * (x - target) - c * v) * h;
    x += v * h;
  }
  return [x, v];
}

export class ScalarSpring {
  velocity = 0;
  target: number;

  constructor(
    public value: number,
    public shape: SpringShape = { period: 0.45, damping: 0.86 },
  ) {
    this.target = value;
  }

  get atRest(): boolean {
    const bound = Math.max(0.001, 0.001 * Math.abs(this.target));
    return Math.abs(this.value - this.target) < bound && Math.abs(this.velocity) < 10 * bound;
  }

  /** Advances by dt seconds; snaps to the target at rest. Returns whether it still moves. */
  step(dt: number): boolean {
    const { k, c } = springCoefficients(this.shape);
    [this.value, this.velocity] = integrateSpring(this.value, this.velocity, this.target, k, c, dt);
    if (!this.atRest) return true;
    this.snap();
    return false;
  }

  snap(value = this.target): void {
    this.value = this.target = value;
    this.velocity = 0;
  }
}

const LEADING_EDGE: SpringShape = { period: 0.28, damping: 0.78 };
const TRAILING_EDGE: SpringShape = { period: 0.42, damping: 0.86 };
const EDGE_REST_PX = 0.05;
const EDGE_REST_SPEED = 1;

export interface Span {
  left: number;
  right: number;
}

/**
 * The selection pill: two edges on their own springs. The edge on the side
 * of travel is quicker, so the pill stretches toward its goal and contracts
 * behind it.
 */
export class EdgeSpring {
  left: number;
  right: number;
  leftVelocity = 0;
  rightVelocity = 0;
  target: Span;

  constructor(span: Span) {
    this.left = span.left;
    this.right = span.right;
    this.target = { ...span };
  }

  get atRest(): boolean {
    return (
      Math.abs(this.left - this.target.left) < EDGE_REST_PX &&
      Math.abs(this.right - this.target.right) < EDGE_REST_PX &&
      Math.abs(this.leftVelocity) < EDGE_REST_SPEED &&
      Math.abs(this.rightVelocity) < EDGE_REST_SPEED
    );
  }

  get center(): number {
    return (this.left + this.right) / 2;
  }

  get width(): number {
    return this.right - this.left;
  }

  /** Vertical scale of the pill: flatter the faster it travels. */
  get squash(): number {
    return Math.max(0.86, 1 - Math.abs(this.leftVelocity + this.rightVelocity) / 2 / 9000);
  }

  step(dt: number): boolean {
    const movingRight = (this.target.left + this.target.right) / 2 > this.center;
    const leftShape = springCoefficients(movingRight ? TRAILING_EDGE : LEADING_EDGE);
    const rightShape = springCoefficients(movingRight ? LEADING_EDGE : TRAILING_EDGE);
    [this.left, this.leftVelocity] = integrateSpring(this.left, this.leftVelocity, this.target.left, leftShape.k, leftShape.c, dt);
    [this.right, this.rightVelocity] = integrateSpring(this.right, this.rightVelocity, this.target.right, rightShape.k, rightShape.c, dt);
    if (!this.atRest) return true;
    this.snap(this.target);
    return false;
  }

  snap(span: Span): void {
    this.target = { ...span };
    this.left = span.left;
    this.right = span.right;
    this.leftVelocity = this.rightVelocity = 0;
  }

  /**
   * Places the pill directly (dragging). Beyond [min, max] the overshoot is
   * reduced to a third; edge speeds are estimated from the change.
   */
  place(center: number, width: number, min: number, max: number): void {
    let left = center - width / 2;
    let right = center + width / 2;
    if (left < min) [left, right] = [min - (min - left) / 3, min - (min - left) / 3 + width];
    else if (right > max) [left, right] = [max + (right - max) / 3 - width, max + (right - max) / 3];
    this.leftVelocity = 60 * (left - this.left);
    this.rightVelocity = 60 * (right - this.right);
    this.left = left;
    this.right = right;
    this.target = { left, right };
  }
}

export function smoothstep(x: number): number {
  const t = Math.min(1, Math.max(0, x));
  return t * t * (3 - 2 * t);
}
