// Colours and light of the glass invitation per theme.
import type { Theme } from '../shared/theme';

export interface GlassPalette {
  paper: string;
  ink: string;
  secondaryInk: string;
  /** Radial glows: colour, radius as a share of the larger side, centre as shares of the size. */
  glows: readonly { color: string; radius: number; at: readonly [number, number] }[];
  attenuationColor: string;
  attenuationDistance: number;
  envIntensity: number;
  specularIntensity: number;
  dispersion: number;
  keyLight: number;
  exposure: number;
}

const GLOW_CENTRES = [[0.8, 0.28], [0.18, 0.9], [0.56, 0.5]] as const;
const glows = (list: readonly [string, number][]) => list.map(([color, radius], i) => ({ color, radius, at: GLOW_CENTRES[i] }));

export const GLASS_PALETTES: Record<Theme, GlassPalette> = {
  dark: {
    paper: '#0b0b0d', ink: '#ececef', secondaryInk: '#8b8d94',
    glows: glows([['#d4af6a26', 0.34], ['#4f6f9622', 0.32], ['#ffffff0a', 0.22]]),
    attenuationColor: '#a3a8b0', attenuationDistance: 1.6, envIntensity: 0.38, specularIntensity: 0.12,
    dispersion: 1.6, keyLight: 2.4, exposure: 1.05,
  },
  light: {
    paper: '#e9eef4', ink: '#202428', secondaryInk: '#5d6570',
    glows: glows([['#8eaed266', 0.36], ['#d8c4a04d', 0.32], ['#ffffffb0', 0.24]]),
    attenuationColor: '#ffffff', attenuationDistance: 8, envIntensity: 0.62, specularIntensity: 0.3,
    dispersion: 1.1, keyLight: 1.2, exposure: 1.16,
  },
};

export function glassPixelRatio(tier: string, dpr: number): number {
  if (tier === 'ultra') return Math.min(1.25 * dpr, 2.5);
  if (tier === 'high') return Math.min(dpr, 2);
  return Math.min(dpr, 1.5);
}

export const titleSize = (width: number) => Math.min(64, Math.max(34, 0.058 * width));
