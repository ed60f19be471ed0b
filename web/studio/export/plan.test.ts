import { describe, expect, it } from 'vitest';
import { buildTimeline, type MoveId } from '../moves';
import { profileForTier, type RenderTier } from '../../shared/tiers';
import {
  blursMotion, browserFileName, chooseWidth, codecString, desktopFileName, exportBitrate, frameCount, frameTiming,
  isKeyFrame, motionBlurSamples, outputSize, renderCount,
} from './plan';

const profile = (tier: RenderTier) => profileForTier(tier, 1, 'test');

describe('codec string', () => {
  it.each([
    // level 3.1 up to 921 600 pixels
    [1280, 720, 30, 'avc1.42001f'],
    [960, 640, 30, 'avc1.42001f'],
    [1280, 722, 30, 'avc1.420028'],
    // level 4.0 up to 2 097 152 pixels
    [1920, 1080, 30, 'avc1.420028'],
    [2048, 1024, 30, 'avc1.420028'],
    [2048, 1026, 30, 'avc1.420033'],
    [1920, 1280, 30, 'avc1.420033'],
    // macroblock rate above 983 040 per second
    [1920, 1280, 60, 'avc1.420033'], // 120 × 80 × 60 = 576 000
    [2560, 1706, 60, 'avc1.420034'],
    [4096, 3840, 16, 'avc1.420033'], // 256 × 240 × 16 = 983 040, not above
    [4096, 3840, 17, 'avc1.420034'],
  ])('%i × %i at %i fps → %s', (W, H, fps, codec) => {
    expect(codecString(W, H, fps)).toBe(codec);
  });
});

describe('output size', () => {
  it.each([
    [2560, 960, 640, 2560, 1706],
    [1920, 960, 640, 1920, 1280],
    [1280, 960, 640, 1280, 852],
    [1280, 767, 511, 1280, 852], // 852.8…
    [1281, 700, 467, 1280, 854], // odd width, 854.6… high
    [1001, 1000, 333, 1000, 332], // 333.33… rounds down to even
  ])('E=%i over %i × %i → %i × %i', (E, w, h, W, H) => {
    const size = outputSize(E, w, h);
    expect(size).toEqual({ W, H });
  });
});

describe('frames and timing', () => {
  const orbit = buildTimeline(['orbit'], true);
  it.each([
    [30, 348],
    [60, 696],
  ])('orbit alone at %i fps has %i frames', (fps, n) => {
    expect(frameCount(orbit, fps)).toBe(n);
  });

  it('marks a key frame once per second', () => {
    const keys = Array.from({ length: 348 }, (_, i) => i).filter((i) => isKeyFrame(i, 30));
    expect(keys.slice(0, 4)).toEqual([0, 30, 60, 90]);
    expect(keys).toHaveLength(12);
  });

  it('times frames in whole microseconds', () => {
    expect(frameTiming(1, 30)).toEqual({ timestamp: 33_333, duration: 33_333 });
    expect(frameTiming(2, 30)).toEqual({ timestamp: 66_667, duration: 33_333 });
    expect(frameTiming(60, 60)).toEqual({ timestamp: 1_000_000, duration: 16_667 });
  });
});

describe('motion blur samples', () => {
  const seq = buildTimeline(['orbit', 'push'], true);
  const moveStart = 2.6;
  const secondMoveEnd = 2.6 + 8 + 0.6 + 0.8 + 6;
  it.each([
    ['the closing hold', secondMoveEnd + 0.5],
    ['the hold between moves', moveStart + 8 + 0.3],
  ])('is 1 during %s even at 60 fps', (_, T) => {
    expect(motionBlurSamples(seq, T, 60)).toBe(1);
  });

  it('stays within 1..4 over a whole sequence', () => {
    const counts = new Set<number>();
    for (let i = 0; i < frameCount(seq, 30); i++) counts.add(motionBlurSamples(seq, i / 30, 30));
    expect(Math.min(...counts)).toBe(1);
    expect(Math.max(...counts)).toBeLessThanOrEqual(4);
    expect(counts.size).toBeGreaterThan(1);
  });

  it('takes 4 samples on a fast pan', () => {
    const pan = buildTimeline(['orbit'], false);
    // mid-orbit the sideways speed is 0.22 × 2π / 8 per second
    expect(motionBlurSamples(pan, 4 - 2, 1)).toBe(4);
  });

  it.each([
    ['ultra', true],
    ['high', true],
    ['mid', false],
    ['low', false],
  ] as const)('on "%s" blur is %s', (tier, blur) => {
    expect(blursMotion(profile(tier))).toBe(blur);
    const orbit = buildTimeline(['orbit'], true);
    const renders = renderCount(orbit, 30, 348, blur);
    if (blur) expect(renders).toBeGreaterThan(348);
    else expect(renders).toBe(348);
  });
});

describe('width, budget and bitrate', () => {
  it.each([
    ['ultra', 2560, 40_000_000, 1920, 22_500_000],
    ['high', 1920, 16_000_000, 1280, 8_000_000],
    ['mid', 1920, 16_000_000, 1280, 8_000_000],
    ['low', 1280, 12_000_000, 960, 8_000_000],
  ] as const)('"%s": %i wide at %i, after fallback %i at %i', (tier, E, rate, fallback, fallbackRate) => {
    const p = profile(tier);
    expect(chooseWidth(p, p.exportBudgetSeconds)).toEqual({ width: E, status: '' });
    expect(exportBitrate(p, E)).toBe(rate);
    const slow = chooseWidth(p, p.exportBudgetSeconds + 20.4);
    expect(slow.width).toBe(fallback);
    expect(slow.status).toBe(`按 ${E} 宽预计需要约 ${Math.round(p.exportBudgetSeconds + 20.4)} 秒，已改为 ${fallback} 宽导出`);
    expect(exportBitrate(p, slow.width)).toBe(fallbackRate);
  });
});

describe('file names', () => {
  it.each([
    [['orbit'], 'Lumora_环绕_1700000000000.mp4'],
    [['orbit', 'push', 'sweep'], 'Lumora_环绕缓推横移_1700000000000.mp4'],
    [['orbit', 'push', 'sweep', 'pan'], 'Lumora_环绕缓推横移等4段_1700000000000.mp4'],
  ] as [MoveId[], string][])('browser name for %j', (shots, name) => {
    expect(browserFileName(shots, 1_700_000_000_000)).toBe(name);
  });

  it('desktop name', () => {
    expect(desktopFileName(1_700_000_000_000)).toBe('video_1700000000000.mp4');
  });
});
