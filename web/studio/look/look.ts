/** Image effects applied to the displayed and exported frames. */
export interface LookSettings {
  size: number;
  exposure: number;
  contrast: number;
  saturation: number;
}
export type LookKey = keyof LookSettings;

export interface LookSlider {
  key: LookKey;
  label: string;
  min: number;
  max: number;
  step: number;
  def: number;
  hint: string;
  display: (v: number) => string;
}

const percent = (v: number) => `${Math.round(v * 100)}%`;

export const LOOK_SLIDERS: readonly LookSlider[] = [
  { key: 'size', label: '粒子大小', min: 0.6, max: 2.2, step: 0.05, def: 1, display: (v) => `${v.toFixed(2)}×`,
    hint: '调大让粒子更饱满、填上缝隙；调小更锐利，但会更稀疏' },
  { key: 'exposure', label: '曝光', min: -1.5, max: 1.5, step: 0.1, def: 0,
    display: (v) => `${v > 0 ? '+' : ''}${v.toFixed(1)} EV`, hint: '整体明暗，按档位（EV）计' },
  { key: 'contrast', label: '对比', min: 0.6, max: 1.6, step: 0.02, def: 1, display: percent, hint: '明暗反差' },
  { key: 'saturation', label: '饱和', min: 0, max: 2, step: 0.05, def: 1, display: percent, hint: '色彩浓淡，0 为黑白' },
];

export const LOOK_STORAGE_KEY = 'nelva-studio-look-v1';

export const DEFAULT_LOOK: LookSettings = Object.fromEntries(LOOK_SLIDERS.map((s) => [s.key, s.def])) as unknown as LookSettings;

/** Settings from stored JSON: finite numbers clamped to their range, anything else the default. */
export function parseLook(json: string | null): LookSettings {
  let stored: Record<string, unknown> = {};
  try {
    const value: unknown = json ? JSON.parse(json) : {};
    if (value && typeof value === 'object') stored = value as Record<string, unknown>;
  } catch {
    // unreadable: all defaults
  }
  const look = { ...DEFAULT_LOOK };
  for (const s of LOOK_SLIDERS) {
    const v = stored[s.key];
    if (typeof v === 'number' && Number.isFinite(v)) look[s.key] = Math.min(s.max, Math.max(s.min, v));
  }
  return look;
}

export function loadLook(): LookSettings {
  try {
    return parseLook(localStorage.getItem(LOOK_STORAGE_KEY));
  } catch {
    return { ...DEFAULT_LOOK };
  }
}

export function saveLook(look: LookSettings): void {
  try {
    localStorage.setItem(LOOK_STORAGE_KEY, JSON.stringify(look));
  } catch {
    // storage unavailable: the settings live for this page only
  }
}

export function isDefaultLook(look: LookSettings): boolean {
  return LOOK_SLIDERS.every((s) => look[s.key] === s.def);
}

/** CSS filter for the look; particle size never enters it. */
export function lookFilter(look: LookSettings): string {
  if (look.exposure === 0 && look.contrast === 1 && look.saturation === 1) return 'none';
  return `brightness(${(2 ** look.exposure).toFixed(3)}) contrast(${look.contrast.toFixed(2)}) saturate(${look.saturation.toFixed(2)})`;
}
