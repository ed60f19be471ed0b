// The particle field of the develop animation: a grid over the photo whose
// cells fly in from seeded offsets, hold as the photo, and disperse again.
export const LOOP_MS = 8_400;
export const STILL_MS = 4_000;
const ASSEMBLE_MS = 3_000;
const HOLD_FROM = 3_500;
const DISPERSE_FROM = 5_200;

export interface Particle {
  x: number;
  y: number;
  colour: string;
  delay: number;
  dx: number;
  dy: number;
  grow: number;
}

export interface Grid {
  count: number;
  columns: number;
  rows: number;
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));
const fract = (v: number) => v - Math.floor(v);

/** Seeded pseudo-random value of particle k for channel j, in [0, 1). */
export const seeded = (k: number, j: number) => fract(43758.5453 * Math.sin(127.1 * k + 311.7 * j));

/** Grid size for a canvas of a × b CSS pixels. */
export function gridFor(a: number, b: number): Grid {
  const count = Math.max(1200, Math.min(26000, Math.round((a * b) / 20)));
  const columns = Math.max(2, Math.round(Math.sqrt((count * a) / b)));
  const rows = Math.max(2, Math.round(Math.min(Math.floor(count / columns), (columns * b) / a)));
  return { count, columns, rows };
}

/** One particle per grid cell; `rgba` holds columns × rows resampled pixels. */
export function buildParticles(a: number, b: number, grid: Grid, rgba: Uint8ClampedArray): Particle[] {
  const cellW = a / grid.columns;
  const cellH = b / grid.rows;
  const halfDiagonal = Math.hypot(a, b) / 2;
  const particles: Particle[] = [];
  for (let row = 0; row < grid.rows; row++) {
    for (let column = 0; column < grid.columns; column++) {
      const k = row * grid.columns + column;
      const x = (column + 0.5) * cellW;
      const y = (row + 0.5) * cellH;
      const r = Math.hypot(x - a / 2, y - b / 2) / halfDiagonal;
      const angle = seeded(k, 1) * 2 * Math.PI;
      const spread = 0.45 + 0.95 * seeded(k, 2);
      const p = k * 4;
      particles.push({
        x,
        y,
        colour: `rgb(${rgba[p]},${rgba[p + 1]},${rgba[p + 2]})`,
        delay: 0.34 * r + 0.16 * seeded(k, 3),
        dx: Math.cos(angle) * a * spread,
        dy: Math.sin(angle) * b * spread,
        grow: 1.4 + 2.2 * seeded(k, 4),
      });
    }
  }
  return particles;
}

/** Opacity of the finished photo drawn over the particles at loop time u. */
export function photoOpacity(u: number): number {
  return u < DISPERSE_FROM ? clamp01((u - 2_700) / 800) : Math.max(0, 1 - (u - DISPERSE_FROM) / 450);
}

/** The complete picture is held still between these loop times. */
export const isHolding = (u: number) => u >= HOLD_FROM && u < DISPERSE_FROM;

export interface ParticleLook {
  progress: number;
  alpha: number;
}

/** How far particle (by its delay) has travelled home, and its opacity. */
export function particleLook(u: number, delay: number): ParticleLook {
  if (u < DISPERSE_FROM) {
    const t = clamp01((u / ASSEMBLE_MS - delay) / 0.5);
    return { progress: 1 - (1 - t) ** 3, alpha: Math.min(1, 3 * t) };
  }
  const t = clamp01(((u - DISPERSE_FROM) / ASSEMBLE_MS - (0.5 - delay)) / 0.5);
  return { progress: 1 - t ** 3, alpha: 1 - t ** 2 };
}

/** Draws one frame of the loop at time u (ms) on a context scaled to CSS pixels. */
export function drawFrame(
  ctx: CanvasRenderingContext2D,
  u: number,
  particles: Particle[],
  grid: Grid,
  photo: CanvasImageSource,
  a: number,
  b: number,
): void {
  const f = photoOpacity(u);
  ctx.clearRect(0, 0, a, b);
  if (f < 1) {
    const cellW = a / grid.columns;
    const cellH = b / grid.rows;
    for (const particle of particles) {
      const { progress, alpha } = particleLook(u, particle.delay);
      if (alpha <= 0.01) continue;
      const settled = progress > 0.98;
      const factor = (1 + (particle.grow - 1) * (1 - progress) ** 2) * (settled ? 1.1 : 0.82);
      const w = cellW * factor;
      const h = cellH * factor;
      const cx = particle.x + particle.dx * (1 - progress);
      const cy = particle.y + particle.dy * (1 - progress);
      ctx.globalAlpha = alpha * (1 - f) * (settled ? 1 : 0.85);
      ctx.fillStyle = particle.colour;
      ctx.fillRect(cx - w / 2, cy - h / 2, w, h);
    }
  }
  if (f > 0) {
    ctx.globalAlpha = f;
    ctx.drawImage(photo, 0, 0, a, b);
  }
  ctx.globalAlpha = 1;
}
