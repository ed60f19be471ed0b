// Per-tier pixel ratios and export settings.
import { autoRenderTier, gpuRendererString, isIntegratedGpu } from './device';
import { renderChoice, type RenderChoice, type RenderTier } from './render-choice';

export interface RenderProfile {
  tier: RenderTier;
  gpu: string;
  maxPixelRatio: number;
  minPixelRatio: number;
  exportWidth: number;
  exportBitrate: number;
  exportFps: number;
  exportBudgetSeconds: number;
  fallbackExportWidth: number;
}

type TierTable = Omit<RenderProfile, 'tier' | 'gpu' | 'maxPixelRatio'> & { maxPixelRatio(dpr: number): number };

const TIERS: Record<RenderTier, TierTable> = {
  ultra: {
    maxPixelRatio: (dpr) => Math.min(2.5, Math.max(1.5 * dpr, 2)),
    minPixelRatio: 1.25,
    exportWidth: 2560,
    exportBitrate: 40_000_000,
    exportFps: 60,
    exportBudgetSeconds: 60,
    fallbackExportWidth: 1920,
  },
  high: {
    maxPixelRatio: (dpr) => Math.min(2, Math.max(dpr, 1.5)),
    minPixelRatio: 1,
    exportWidth: 1920,
    exportBitrate: 16_000_000,
    exportFps: 30,
    exportBudgetSeconds: 60,
    fallbackExportWidth: 1280,
  },
  mid: {
    maxPixelRatio: (dpr) => Math.min(dpr, 1.5),
    minPixelRatio: 0.85,
    exportWidth: 1920,
    exportBitrate: 16_000_000,
    exportFps: 30,
    exportBudgetSeconds: 75,
    fallbackExportWidth: 1280,
  },
  low: {
    maxPixelRatio: () => 1,
    minPixelRatio: 0.75,
    exportWidth: 1280,
    exportBitrate: 12_000_000,
    exportFps: 30,
    exportBudgetSeconds: 90,
    fallbackExportWidth: 960,
  },
};

/** The device pixel ratio, at least 1. */
export function devicePixelRatio(): number {
  try {
    return Math.max(1, window.devicePixelRatio || 1);
  } catch {
    return 1;
  }
}

export function profileForTier(tier: RenderTier, dpr: number, gpu: string): RenderProfile {
  const { maxPixelRatio, ...rest } = TIERS[tier];
  return { tier, gpu, maxPixelRatio: maxPixelRatio(Math.max(1, dpr)), ...rest };
}

/** Computed afresh on every call: the pixel ratio changes between screens. */
export function renderProfile(choice: RenderChoice = renderChoice()): RenderProfile {
  const tier = choice === 'auto' ? autoRenderTier() : choice;
  return profileForTier(tier, devicePixelRatio(), gpuRendererString());
}

export function isUltraOnIntegrated(profile: RenderProfile = renderProfile()): boolean {
  return profile.tier === 'ultra' && isIntegratedGpu();
}

/** Pixel ratio while the camera moves. */
export function movingPixelRatio(profile: RenderProfile = renderProfile()): number {
  return isUltraOnIntegrated(profile)
    ? Math.min(profile.maxPixelRatio, devicePixelRatio(), 2)
    : profile.maxPixelRatio;
}
