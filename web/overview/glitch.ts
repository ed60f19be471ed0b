// The glitch trail's bits: small pieces of the tile's image that appear
// around the mouse, either re-sampled as a coarse mosaic or shifted sideways
// as a strip with a cyan ghost. Randomness is injected so tests can pin it.
export type Random = () => number;

interface BitBase {
  /** Centre of the bit in tile pixels. */
  x: number;
  y: number;
  w: number;
  h: number;
  born: number;
  life: number;
}
export interface MosaicBit extends BitBase {
  kind: 'mosaic';
  cell: number;
}
export interface StripBit extends BitBase {
  kind: 'strip';
  /** Horizontal offset of the image region the strip shows. */
  shift: number;
}
export type GlitchBit = MosaicBit | StripBit;

export const MIN_MOVE_GAP_MS = 55;
export const MAX_LIVE_BITS = 20;
const BITS_PER_MOVE = 3;
const MOSAIC_SHARE = 0.62;
const BLINK_SLOT_MS = 45;

const between = (random: Random, lo: number, hi: number) => lo + random() * (hi - lo);
const whole = (random: Random, lo: number, hi: number) => Math.round(between(random, lo, hi));

/** A mouse move spawns bits unless it follows the last accepted one too soon or too many live. */
export function acceptsMove(now: number, lastAccepted: number, live: number): boolean {
  return now - lastAccepted >= MIN_MOVE_GAP_MS && live <= MAX_LIVE_BITS;
}

function spawnBit(x: number, y: number, now: number, random: Random): GlitchBit {
  const base = {
    x: x + between(random, -35, 35),
    y: y + between(random, -30, 30),
    born: now,
  };
  if (random() < MOSAIC_SHARE) {
    const w = whole(random, 12, 42);
    const h = whole(random, 8, 28);
    return { ...base, kind: 'mosaic', w, h, cell: whole(random, 3, 7), life: between(random, 260, 560) };
  }
  const w = whole(random, 34, 114);
  const h = whole(random, 3, 11);
  const shift = (random() < 0.5 ? -1 : 1) * between(random, 8, 30);
  return { ...base, kind: 'strip', w, h, shift, life: between(random, 260, 560) };
}

export function spawnBits(x: number, y: number, now: number, random: Random = Math.random): GlitchBit[] {
  return Array.from({ length: BITS_PER_MOVE }, () => spawnBit(x, y, now, random));
}

/** Opacity of a bit at `now`: fades in over its first 15 %, blinks after 65 %, 0 once gone. */
export function bitOpacity(bit: GlitchBit, now: number): number {
  const age = now - bit.born;
  if (age < 0 || age >= bit.life) return 0;
  const u = age / bit.life;
  if (u < 0.15) return u / 0.15;
  if (u > 0.65 && Math.floor(age / BLINK_SLOT_MS) % 2 === 1) return 0;
  return 1;
}

/** How the tile shows its image: cover fit, scaled by 1.04 and centred. */
export function coverFit(imageW: number, imageH: number, boxW: number, boxH: number) {
  const scale = Math.max(boxW / imageW, boxH / imageH) * 1.04;
  return { scale, left: (boxW - imageW * scale) / 2, top: (boxH - imageH * scale) / 2 };
}
