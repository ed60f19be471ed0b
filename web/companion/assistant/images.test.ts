import { describe, expect, it } from 'vitest';
import { isBlankPixels } from './capture-3d';
import { DATA_URL_LIMIT, firstFitting } from './encode';
import { isDroppablePhoto } from './photo-handover';
import { isTrayFile, pageImageMessage, traySummary } from './tray-files';

const pixels = (...rgb: Array<[number, number, number]>) => rgb.flatMap(([r, g, b]) => [r, g, b, 255]);

describe('blank 3D view', () => {
  it.each([
    ['one colour', pixels([10, 20, 30], [10, 20, 30]), true],
    ['spread of 23', pixels([0, 0, 0], [10, 10, 3]), true],
    ['spread of 24', pixels([0, 0, 0], [10, 10, 4]), false],
    ['a drawn scene', pixels([0, 0, 0], [200, 180, 90], [40, 60, 80]), false],
    ['nothing read', [], true],
  ])('%s', (_, data, blank) => {
    expect(isBlankPixels(data)).toBe(blank);
  });
});

describe('encoding size', () => {
  it('steps the quality down until the data URL fits', () => {
    const tried: number[] = [];
    const url = firstFitting((quality) => (tried.push(quality), 'x'.repeat(quality > 0.6 ? DATA_URL_LIMIT + 1 : DATA_URL_LIMIT)));
    expect(tried).toEqual([0.86, 0.7, 0.5]);
    expect(url).toHaveLength(DATA_URL_LIMIT);
  });

  it('gives up with the message for a too large image', () => {
    expect(() => firstFitting(() => 'x'.repeat(DATA_URL_LIMIT + 1))).toThrow('图片过大，请选择局部截图。');
  });
});

describe('files the tray and the mascot take', () => {
  it.each([
    [{ type: 'image/jpeg', size: 20_971_520 }, true],
    [{ type: 'image/webp', size: 1 }, true],
    [{ type: 'image/jpeg', size: 20_971_521 }, false],
    [{ type: 'image/gif', size: 1 }, false],
  ])('tray %o → %s', (file, taken) => {
    expect(isTrayFile(file)).toBe(taken);
  });

  it.each([
    [{ type: 'image/jpeg', name: 'a.jpg', size: 30 * 1024 * 1024 }, true],
    [{ type: '', name: 'IMG_1.HEIC', size: 1 }, true],
    [{ type: 'image/png', name: 'a.png', size: 52_428_801 }, false],
    [{ type: 'application/pdf', name: 'a.pdf', size: 1 }, false],
  ])('mascot drop %o → %s', (file, taken) => {
    expect(isDroppablePhoto(file)).toBe(taken);
  });

  it('explains a page reading without an image', () => {
    expect(pageImageMessage({ image: null, omitted: 2 })).toBe('页面图片暂时无法读取，可以改用截图。');
    expect(pageImageMessage({ image: null, omitted: 0 })).toBe('当前页面没有可附上的图片。');
    expect(pageImageMessage({ image: 'data:', omitted: 2 })).toBeNull();
    expect([traySummary(0), traySummary(3)]).toEqual(['图片', '图片 · 已附 3']);
  });
});
