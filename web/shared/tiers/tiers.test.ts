import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  autoRenderTier,
  cssZoomOf,
  frameThresholds,
  isImmersive,
  isIntegratedGpu,
  movingPixelRatio,
  PixelRatioGovernor,
  ProfileGovernor,
  profileForTier,
  refreshRateFromStamps,
  renderChoice,
  renderProfile,
  setImmersive,
  setRenderChoice,
  tierForDevice,
  uiZoom,
  type RenderTier,
} from './index';

afterEach(() => vi.unstubAllGlobals());

function stubStorage(initial: Record<string, string> = {}) {
  const store = new Map(Object.entries(initial));
  vi.stubGlobal('localStorage', {
    getItem: (k: string) => store.get(k) ?? null,
    setItem: (k: string, v: string) => void store.set(k, v),
    removeItem: (k: string) => void store.delete(k),
  });
  return store;
}

describe('automatic tier', () => {
  const cases: [string, Partial<{ mobile: boolean; cores: number; memory: number }>, RenderTier][] = [
    ['Google SwiftShader', { cores: 32, memory: 64 }, 'low'],
    ['Microsoft Basic Render Driver', { cores: 16, memory: 32 }, 'low'],
    ['llvmpipe (LLVM 15.0.6, 256 bits)', { cores: 16 }, 'low'],
    ['NVIDIA GeForce RTX 4060 Laptop GPU', { cores: 4 }, 'mid'],
    ['NVIDIA GeForce RTX 4060 Laptop GPU', { cores: 8, memory: 8 }, 'ultra'],
    ['NVIDIA GeForce RTX 4060', { cores: 8, memory: 4 }, 'mid'],
    ['ANGLE (AMD, AMD Radeon RX 7800 XT Direct3D11)', { cores: 6, memory: 8 }, 'ultra'],
    ['Intel Iris Xe Graphics', { cores: 8 }, 'mid'],
    ['Intel Iris Xe Graphics', { cores: 4 }, 'low'],
    ['AMD Radeon 780M Graphics', { cores: 4 }, 'low'],
    ['Intel(R) Arc(TM) A770 Graphics', { cores: 8, memory: 16 }, 'ultra'],
    ['Intel(R) UHD Graphics 620', { cores: 16, memory: 16 }, 'low'],
    ['Apple M2', { cores: 8 }, 'mid'],
    ['Adreno (TM) 740', { mobile: true, cores: 8 }, 'ultra'],
    ['', { cores: 8, memory: 8 }, 'mid'],
    ['', { cores: 8, memory: 4 }, 'low'],
  ];
  it.each(cases)('%s %o → %s', (renderer, facts, tier) => {
    expect(tierForDevice({ renderer, mobile: false, cores: 4, memory: 8, ...facts })).toBe(tier);
  });

  it('a phone is ultra, counts as integrated and keeps the moving ratio at most 2', () => {
    vi.stubGlobal('navigator', { userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 18_0)', maxTouchPoints: 5 });
    vi.stubGlobal('window', { devicePixelRatio: 3 });
    expect(autoRenderTier()).toBe('ultra');
    expect(isIntegratedGpu()).toBe(true);
    const profile = renderProfile('ultra');
    expect(profile.maxPixelRatio).toBe(2.5);
    expect(movingPixelRatio(profile)).toBe(2);
  });
});

describe('profiles', () => {
  const maxRatios: [number, Record<RenderTier, number>][] = [
    [1, { ultra: 2, high: 1.5, mid: 1, low: 1 }],
    [2, { ultra: 2.5, high: 2, mid: 1.5, low: 1 }],
    [0.5, { ultra: 2, high: 1.5, mid: 1, low: 1 }],
  ];
  it.each(maxRatios)('max pixel ratios at dpr %s', (dpr, expected) => {
    for (const tier of Object.keys(expected) as RenderTier[]) {
      expect(profileForTier(tier, dpr, '').maxPixelRatio, tier).toBe(expected[tier]);
    }
  });

  it('carries the export settings of the tier', () => {
    expect(profileForTier('ultra', 1, 'x')).toMatchObject({ gpu: 'x', exportWidth: 2560, exportFps: 60, exportBitrate: 40e6 });
    expect(profileForTier('low', 1, '')).toMatchObject({ minPixelRatio: 0.75, exportWidth: 1280, fallbackExportWidth: 960, exportBudgetSeconds: 90 });
  });
});

describe('stored render choice', () => {
  it.each([
    ['extreme', 'auto'],
    ['mid', 'mid'],
    ['', 'auto'],
  ])('stored %j reads as %s', (stored, expected) => {
    stubStorage({ 'nelva-perf-choice': stored });
    expect(renderChoice()).toBe(expected);
  });

  it('absent storage reads as auto', () => {
    vi.stubGlobal('localStorage', { getItem: () => { throw new Error('denied'); } });
    expect(renderChoice()).toBe('auto');
  });

  it('stores a tier, removes the key for auto and announces each change', () => {
    const store = stubStorage();
    const target = new EventTarget();
    const seen: unknown[] = [];
    target.addEventListener('nelva-perf-change', (e) => seen.push((e as CustomEvent).detail));
    vi.stubGlobal('window', target);
    setRenderChoice('high');
    expect(store.get('nelva-perf-choice')).toBe('high');
    setRenderChoice('auto');
    expect(store.has('nelva-perf-choice')).toBe(false);
    expect(seen).toEqual(['high', 'auto']);
  });
});

describe('pixel-ratio governor', () => {
  const bounds = { minPixelRatio: 1, maxPixelRatio: 2 };
  const never = new Promise<number>(() => undefined);

  /** Ticks frames `gap` ms apart for `ms`; returns the ratios it handed out. */
  function run(governor: PixelRatioGovernor, gap: number, ms: number, start = 0): number[] {
    const out: number[] = [];
    for (let t = start; t <= start + ms; t += gap) {
      const r = governor.tick(t);
      if (r !== undefined) out.push(r);
    }
    return out;
  }

  it.each([
    [1.1, [1]],
    [1.01, []],
    [1.5, [1.25, 1]],
  ])('slow frames from %s step down to %j', (start, expected) => {
    expect(run(new PixelRatioGovernor(() => bounds, start, never), 40, 3300)).toEqual(expected);
  });

  it('raises after 4 s of fast frames, never past the maximum', () => {
    expect(run(new PixelRatioGovernor(() => bounds, 1.5, never), 10, 8100)).toEqual([1.75, 2]);
  });

  it('a long gap or a pause resets instead of counting as slow', () => {
    const governor = new PixelRatioGovernor(() => bounds, 1.5, never);
    run(governor, 40, 1400);
    expect(governor.tick(2000)).toBeUndefined(); // 600 ms gap
    expect(run(governor, 40, 1400, 2040)).toEqual([]);
    expect(governor.tick(3500, true)).toBeUndefined();
    expect(governor.ratio).toBe(1.5);
  });

  it('set replaces the ratio and clears the history', () => {
    const governor = new PixelRatioGovernor(() => bounds, 2, never);
    run(governor, 40, 1400);
    governor.set(1.25);
    expect(governor.ratio).toBe(1.25);
    expect(run(governor, 40, 1000, 1440)).toEqual([]);
  });

  it.each([
    [60, 28, 18.5],
    [144, 11.25, 6.67],
    [30, 45, 18.5],
  ])('thresholds at %s Hz', (hz, slow, fast) => {
    const t = frameThresholds(hz);
    expect(t.slowMs).toBeCloseTo(slow, 2);
    expect(t.fastMs).toBeCloseTo(fast, 2);
  });
});

describe('governor under a changed render choice', () => {
  const never = new Promise<number>(() => undefined);

  it.each([
    // fast frames for 8 s after ultra → low: low's top (1) holds, no drift back towards 2
    ['ultra', 'low', 10, 1, 1],
    // slow frames for 8 s after low → ultra: ultra's floor (1.25) holds, not low's 0.75
    ['low', 'ultra', 40, 2, 1.25],
  ] as const)('%s then %s, frames %i ms apart: starts at %s, ends at %s', (first, second, gap, top, end) => {
    const governor = new ProfileGovernor(profileForTier(first, 1, ''), never);
    expect(governor.useProfile(profileForTier(second, 1, ''))).toBe(top);
    const seen = [governor.ratio];
    for (let t = 0; t <= 8000; t += gap) {
      governor.tick(t);
      seen.push(governor.ratio);
    }
    expect(governor.ratio).toBe(end);
    const bounds = profileForTier(second, 1, '');
    expect(Math.max(...seen)).toBeLessThanOrEqual(bounds.maxPixelRatio);
    expect(Math.min(...seen)).toBeGreaterThanOrEqual(bounds.minPixelRatio);
  });
});

describe('refresh rate', () => {
  it.each([
    [16.667, 60],
    [6.944, 144],
    [100, 30],
    [1, 500],
  ])('frames %s ms apart → %s Hz', (gap, hz) => {
    const stamps = Array.from({ length: 32 }, (_, i) => i * gap);
    expect(refreshRateFromStamps(stamps)).toBe(hz);
  });

  it('takes the median, not the mean', () => {
    const stamps = [0];
    for (let i = 1; i < 32; i++) stamps.push(stamps[i - 1] + (i % 5 === 0 ? 200 : 8.33));
    expect(refreshRateFromStamps(stamps)).toBe(120);
  });
});

describe('zoom', () => {
  it.each([
    [1440, 900, 1],
    [1280, 800, 1],
    [1920, 1080, 1.2],
    [2560, 1440, 1.28],
    [2560, 900, 1],
    [1700, 1200, 1.18],
  ])('uiZoom(%s, %s) = %s', (w, h, z) => expect(uiZoom(w, h)).toBe(z));

  const element = (onScreen: number, layout: number) =>
    ({ clientWidth: layout, getBoundingClientRect: () => ({ width: onScreen }) }) as unknown as Element;
  it.each([
    [null, 1],
    [element(100, 0), 1],
    [element(125, 100), 1.25],
    [element(50, 100), 1],
    [element(300, 100), 1],
    [element(290, 100), 2.9],
  ])('cssZoomOf case %#', (el, z) => expect(cssZoomOf(el)).toBeCloseTo(z));
});

describe('immersive counter', () => {
  it('never drops below zero', () => {
    setImmersive(false);
    expect(isImmersive()).toBe(false);
    setImmersive(true);
    setImmersive(true);
    setImmersive(false);
    expect(isImmersive()).toBe(true);
    setImmersive(false);
    setImmersive(false);
    setImmersive(true);
    expect(isImmersive()).toBe(true);
  });
});
