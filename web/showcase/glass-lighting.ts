// The glass headline's lighting: its tint eases from one scene's colour to
// the next, and a key light (with a counter light opposite) swings with the
// pointer. Springs advanced by the caller's clock; no DOM.
import { ScalarSpring } from '../ui/springs';

const TINT_SPRING = { period: 0.45, damping: 0.86 };
const LIGHT_SPRING = { period: 0.3, damping: 0.9 };
export const KEY_AZIMUTH = 235;
const AZIMUTH_SWING = 28;
export const KEY_ELEVATION = 26;
const ELEVATION_SWING = 14;

export type Rgb = [number, number, number];

export interface LightingLook {
  /** The current tint, `--gt-tint`. */
  tint: string;
  /** Fill of the glass over the refracted scene. */
  glass: string;
  /** Colours of the key and the counter light. */
  key: string;
  counter: string;
  /** Degrees, as a distant light takes them (clockwise from +x, y down). */
  azimuth: number;
  counterAzimuth: number;
  elevation: number;
}

export function parseHex(hex: string): Rgb {
  const n = parseInt(hex.replace('#', ''), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/** `share` of the colour, the rest white. */
function towardWhite(rgb: Rgb, share: number, alpha = 1): string {
  const [r, g, b] = rgb.map((c) => Math.round(Math.min(255, Math.max(0, c)) * share + 255 * (1 - share)));
  return alpha < 1 ? `rgba(${r}, ${g}, ${b}, ${alpha})` : `rgb(${r}, ${g}, ${b})`;
}

/** Where the key light points for a pointer at (x, y) in a window of width × height. */
export function lightTarget(x: number, y: number, width: number, height: number): { azimuth: number; elevation: number } {
  const across = (v: number, size: number) => Math.min(1, Math.max(-1, (v / Math.max(1, size)) * 2 - 1));
  return {
    azimuth: KEY_AZIMUTH + AZIMUTH_SWING * across(x, width),
    elevation: KEY_ELEVATION - ELEVATION_SWING * across(y, height),
  };
}

export class GlassLighting {
  private readonly tint: ScalarSpring[];
  private readonly azimuth = new ScalarSpring(KEY_AZIMUTH, LIGHT_SPRING);
  private readonly elevation = new ScalarSpring(KEY_ELEVATION, LIGHT_SPRING);

  constructor(tint: string) {
    this.tint = parseHex(tint).map((c) => new ScalarSpring(c, TINT_SPRING));
  }

  setTint(hex: string): void {
    parseHex(hex).forEach((c, i) => (this.tint[i].target = c));
  }

  pointAt(x: number, y: number, width: number, height: number): void {
    const target = lightTarget(x, y, width, height);
    this.azimuth.target = target.azimuth;
    this.elevation.target = target.elevation;
  }

  /** Jumps to the targets (reduced motion). */
  snap(): void {
    [...this.tint, this.azimuth, this.elevation].forEach((s) => s.snap());
  }

  /** Advances every spring by dt seconds; false once all rest. */
  step(dt: number): boolean {
    return [...this.tint, this.azimuth, this.elevation].map((s) => s.step(dt)).some(Boolean);
  }

  get look(): LightingLook {
    const rgb = this.tint.map((s) => s.value) as Rgb;
    return {
      tint: towardWhite(rgb, 1),
      glass: towardWhite(rgb, 0.9, 0.42),
      key: towardWhite(rgb, 0.8),
      counter: towardWhite(rgb, 0.45),
      azimuth: this.azimuth.value,
      counterAzimuth: this.azimuth.value + 180,
      elevation: this.elevation.value,
    };
  }
}
