// First-person movement without a renderer: input intent, walking with
// gravity on the collision mesh (ground probe, step and slope limits, capsule),
// free flight, soft bounds without a mesh, view smoothing and the reset glide.
import { Euler, Line3, Vector3 } from 'three';
import { CAPSULE_RADIUS, type Collider } from './collider';

export type Mode = 'walk' | 'fly';

const STEP_HEIGHT = 0.35;
const GRAVITY = 9.8;
const SLOPE_LIMIT = 0.6;
const PROBE_LIFT = 0.4;
const LOOK_PER_PIXEL = 0.0034;
const BASE_FOV = 62;
const PITCH_LIMIT = 1.45;
const SUB_STEP = 1 / 120;
const SPEED_UP_TAU = 0.1;
const SLOW_DOWN_TAU = 0.12;
const VIEW_TAU = 0.04;
const HEIGHT_TAU = 0.09;
const HEIGHT_JUMP = 1.5;
const RESET_SECONDS = 0.8;
const BOUNDS_TAU = 0.08;
const FLY_HEIGHT_SHARE = 0.6;
const FLY_CAPSULE_DROP = 0.45;
const CAPSULE_PASSES = 3;

/** The fourteen tracked key codes and what each does. */
export const KEY_ACTIONS: Readonly<Record<string, 'forward' | 'back' | 'left' | 'right' | 'up' | 'down' | 'fast'>> = {
  KeyW: 'forward',
  ArrowUp: 'forward',
  KeyS: 'back',
  ArrowDown: 'back',
  KeyA: 'left',
  ArrowLeft: 'left',
  KeyD: 'right',
  ArrowRight: 'right',
  Space: 'up',
  KeyE: 'up',
  KeyC: 'down',
  KeyQ: 'down',
  ShiftLeft: 'fast',
  ShiftRight: 'fast',
};

export interface Spawn {
  position: Vector3;
  yaw: number;
  pitch: number;
}

export interface WalkerOptions {
  spawn: Spawn;
  mode: Mode;
  eyeHeight: number;
  boundsRadius: number;
  reducedMotion: boolean;
}

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));
const approach = (dt: number, tau: number) => 1 - Math.exp(-dt / tau);
const easeInOutCubic = (t: number) => (t < 0.5 ? 4 * t * t * t : 1 - (-2 * t + 2) ** 3 / 2);

interface ResetGlide {
  t: number;
  eye: Vector3;
  yaw: number;
  pitch: number;
}

export class Walker {
  readonly eye = new Vector3();
  readonly home = new Vector3();
  readonly velocity = new Vector3();
  verticalSpeed = 0;
  grounded = false;
  /** |normal.y| of the last ground face. */
  slope = 1;
  targetYaw = 0;
  targetPitch = 0;
  shownYaw = 0;
  shownPitch = 0;
  height = 0;
  readonly keys = new Set<string>();
  moveX = 0;
  moveY = 0;
  dragging = false;
  mode: Mode;
  collider: Collider | null = null;
  private glide: ResetGlide | null = null;
  private readonly segment = new Line3();
  private readonly before = new Vector3();

  constructor(readonly options: WalkerOptions) {
    this.mode = options.mode;
    this.resetToSpawn();
  }

  get speedScale(): number {
    return Math.min(1, this.options.boundsRadius / 3);
  }

  get resetting(): boolean {
    return this.glide !== null;
  }

  private held(action: string): number {
    for (const code of this.keys) if (KEY_ACTIONS[code] === action) return 1;
    return 0;
  }

  /** Places the walker at the spawn point, on the ground below it when there is a mesh. */
  resetToSpawn(): void {
    const { position, yaw, pitch } = this.options.spawn;
    const p = position.clone();
    const hit = this.collider?.probe(new Vector3(p.x, p.y + 0.5, p.z), 40);
    if (hit) p.y = hit.y + this.options.eyeHeight;
    this.home.copy(p);
    this.eye.copy(p);
    this.height = p.y;
    this.velocity.set(0, 0, 0);
    this.verticalSpeed = 0;
    this.targetYaw = this.shownYaw = yaw;
    this.targetPitch = this.shownPitch = pitch;
    this.glide = null;
  }

  /** Glides back to the spawn view (or jumps there with reduced motion). */
  startReset(): void {
    if (this.options.reducedMotion) {
      this.resetToSpawn();
      return;
    }
    this.glide = { t: 0, eye: this.eye.clone(), yaw: this.targetYaw, pitch: this.targetPitch };
    this.velocity.set(0, 0, 0);
    this.verticalSpeed = 0;
  }

  /** Applies a look drag of (dx, dy) pixels; true when it counts as a first move. */
  look(dx: number, dy: number, fov: number): boolean {
    const s = (LOOK_PER_PIXEL * fov) / BASE_FOV;
    this.targetYaw -= dx * s;
    this.targetPitch = clamp(this.targetPitch - dy * s, -PITCH_LIMIT, PITCH_LIMIT);
    return Math.abs(dx) + Math.abs(dy) > 2;
  }

  /** A wheel step pushes along the view direction (level in walk mode). */
  wheel(deltaY: number): void {
    const amount = clamp(-deltaY / 240, -1, 1) * 1.6 * this.speedScale;
    const pitch = this.mode === 'fly' ? this.targetPitch : 0;
    const direction = new Vector3(0, 0, -1).applyEuler(new Euler(pitch, this.targetYaw, 0, 'YXZ'));
    this.velocity.addScaledVector(direction, amount);
  }

  setMode(mode: Mode): boolean {
    if (mode === this.mode) return false;
    this.mode = mode;
    this.verticalSpeed = 0;
    if (mode === 'walk') {
      const hit = this.collider?.probe(this.eye, 200);
      if (hit) this.eye.y = hit.y + this.options.eyeHeight;
    }
    return true;
  }

  /** A collision mesh arrived: home to the spawn, or only to the ground once the user has moved. */
  attachCollider(collider: Collider, userMoved: boolean): void {
    this.collider = collider;
    if (!userMoved) {
      this.resetToSpawn();
      return;
    }
    const hit = collider.probe(new Vector3(this.eye.x, this.eye.y + 0.5, this.eye.z), 40);
    if (hit) this.eye.y = hit.y + this.options.eyeHeight;
    this.verticalSpeed = 0;
  }

  releaseInput(): void {
    this.keys.clear();
    this.moveX = this.moveY = 0;
    this.dragging = false;
  }

  /** One frame of movement once the world is ready. */
  frame(dt: number): void {
    if (this.glide) this.glideStep(dt);
    else {
      const k = this.options.reducedMotion ? 1 : approach(dt, VIEW_TAU);
      this.shownYaw += (this.targetYaw - this.shownYaw) * k;
      this.shownPitch += (this.targetPitch - this.shownPitch) * k;
      const steps = Math.ceil(dt / SUB_STEP);
      for (let i = 0; i < steps; i++) this.subStep(dt / steps);
    }
    if (Math.abs(this.eye.y - this.height) > HEIGHT_JUMP || this.options.reducedMotion) this.height = this.eye.y;
    else this.height += (this.eye.y - this.height) * approach(dt, HEIGHT_TAU);
  }

  private glideStep(dt: number): void {
    const glide = this.glide!;
    glide.t = Math.min(1, glide.t + dt / RESET_SECONDS);
    const e = easeInOutCubic(glide.t);
    const { yaw, pitch } = this.options.spawn;
    this.eye.lerpVectors(glide.eye, this.home, e);
    this.targetYaw = this.shownYaw = glide.yaw + (yaw - glide.yaw) * e;
    this.targetPitch = this.shownPitch = glide.pitch + (pitch - glide.pitch) * e;
    if (glide.t >= 1) {
      this.glide = null;
      this.velocity.set(0, 0, 0);
    }
  }

  private wish(): Vector3 {
    const fly = this.mode === 'fly';
    const strafe = this.held('right') - this.held('left') + this.moveX;
    const forwardIntent = this.held('forward') - this.held('back') + this.moveY;
    const fast = this.held('fast') === 1;
    const speed = (fly ? (fast ? 5 : 2) : fast ? 3 : 1.4) * this.speedScale;
    const yaw = this.targetYaw;
    const pitch = this.targetPitch;
    const forward = fly
      ? new Vector3(-Math.sin(yaw) * Math.cos(pitch), Math.sin(pitch), -Math.cos(yaw) * Math.cos(pitch))
      : new Vector3(-Math.sin(yaw), 0, -Math.cos(yaw));
    const right = new Vector3(Math.cos(yaw), 0, -Math.sin(yaw));
    const wish = forward.multiplyScalar(forwardIntent).addScaledVector(right, strafe);
    if (wish.length() > 1) wish.normalize();
    wish.multiplyScalar(speed);
    if (fly) wish.y += (this.held('up') - this.held('down')) * speed * 0.8;
    return wish;
  }

  /** One physics sub-step of at most 1/120 s. */
  subStep(dt: number): void {
    const wish = this.wish();
    const k = approach(dt, wish.length() > this.velocity.length() ? SPEED_UP_TAU : SLOW_DOWN_TAU);
    if (this.mode === 'walk') {
      this.velocity.x += (wish.x - this.velocity.x) * k;
      this.velocity.z += (wish.z - this.velocity.z) * k;
      this.velocity.y = 0;
    } else {
      this.velocity.lerp(wish, k);
    }
    this.before.copy(this.eye);
    this.eye.addScaledVector(this.velocity, dt);
    if (this.mode === 'walk' && this.collider) this.fall(dt, this.collider);
    if (this.collider) {
      this.resolveCapsule(this.collider);
      if (this.eye.y < this.collider.fallLimit) this.resetToSpawn();
    } else {
      this.softBounds(dt);
    }
  }

  /** Gravity and the ground probe: step up, follow steps down, refuse too steep faces. */
  private fall(dt: number, collider: Collider): void {
    this.verticalSpeed -= GRAVITY * dt;
    const drop = this.verticalSpeed * dt;
    this.eye.y += drop;
    const feet = this.eye.y - this.options.eyeHeight;
    const reach = PROBE_LIFT + Math.max(0.05, -drop) + (this.grounded ? STEP_HEIGHT : 0);
    const hit = collider.probe(new Vector3(this.eye.x, feet + PROBE_LIFT, this.eye.z), reach);
    if (hit) this.slope = hit.slope;
    if (hit && hit.slope < SLOPE_LIMIT && hit.y - feet > this.steepTolerance()) {
      this.eye.x = this.before.x;
      this.eye.z = this.before.z;
      this.velocity.x = this.velocity.z = 0;
      this.eye.y -= drop;
      this.verticalSpeed = 0;
    } else if (hit && hit.y >= feet - (this.grounded ? STEP_HEIGHT : 0) - 0.02) {
      this.eye.y = hit.y + this.options.eyeHeight;
      this.verticalSpeed = 0;
      this.grounded = true;
    } else {
      this.grounded = false;
    }
  }

  /**
   * How far a too-steep face may lie above the feet: 0.02 absorbs seams, but a
   * sub-step of 1/120 s moves so little that a steep face rises less than that
   * per step. So the rise may also not exceed 0.75 × this step's run (plus
   * rounding), well below the 1.33 × run of a face at the slope limit.
   */
  private steepTolerance(): number {
    const run = Math.hypot(this.eye.x - this.before.x, this.eye.z - this.before.z);
    return Math.min(0.02, 0.001 + 0.75 * run);
  }

  /** Pushes the capsule out of the mesh; in walk mode collisions never lift. */
  private resolveCapsule(collider: Collider): void {
    const walk = this.mode === 'walk';
    for (let pass = 0; pass < CAPSULE_PASSES; pass++) {
      const bottomY = walk ? this.eye.y - this.options.eyeHeight + STEP_HEIGHT + CAPSULE_RADIUS : this.eye.y - FLY_CAPSULE_DROP;
      this.segment.start.set(this.eye.x, Math.min(bottomY, this.eye.y), this.eye.z);
      this.segment.end.copy(this.eye);
      if (collider.pushSegment(this.segment, CAPSULE_RADIUS) === 0) return;
      const shift = this.segment.end.sub(this.eye);
      if (walk) shift.y = Math.min(shift.y, 0);
      this.eye.add(shift);
      if (shift.length() > 1e-5) {
        const n = shift.normalize();
        const against = this.velocity.dot(n);
        if (against < 0) this.velocity.addScaledVector(n, -against);
      }
    }
  }

  /** Without a mesh: an elastic circle around home, and a height band in flight. */
  private softBounds(dt: number): void {
    const R = this.options.boundsRadius;
    const dx = this.eye.x - this.home.x;
    const dz = this.eye.z - this.home.z;
    const d = Math.hypot(dx, dz);
    if (d > R) {
      const pulled = R + (d - R) * Math.exp(-dt / BOUNDS_TAU);
      this.eye.x = this.home.x + (dx / d) * pulled;
      this.eye.z = this.home.z + (dz / d) * pulled;
      const outward = (this.velocity.x * dx + this.velocity.z * dz) / d;
      if (outward > 0) {
        this.velocity.x -= (outward * dx) / d;
        this.velocity.z -= (outward * dz) / d;
      }
    }
    if (this.mode === 'walk') {
      this.eye.y = this.home.y;
      return;
    }
    const limit = FLY_HEIGHT_SHARE * R;
    const h = this.eye.y - this.home.y;
    if (Math.abs(h) > limit) {
      this.eye.y = this.home.y + Math.sign(h) * (limit + (Math.abs(h) - limit) * Math.exp(-dt / BOUNDS_TAU));
      if (this.velocity.y * h > 0) this.velocity.y = 0;
    }
  }

  /** Whether anything still changes the view. */
  get active(): boolean {
    return (
      this.keys.size > 0 ||
      this.moveX !== 0 ||
      this.moveY !== 0 ||
      this.dragging ||
      this.glide !== null ||
      this.velocity.lengthSq() > 1e-6 ||
      Math.abs(this.targetYaw - this.shownYaw) > 1e-5 ||
      Math.abs(this.targetPitch - this.shownPitch) > 1e-5 ||
      Math.abs(this.eye.y - this.height) > 1e-4 ||
      (this.mode === 'walk' && this.collider !== null && !this.grounded)
    );
  }
}
