import { describe, expect, it } from 'vitest';
import { isAcceptablePhoto } from './accept';
import { encodingScales, jpegName } from './prepare-photo';

describe('intake rules', () => {
  it.each([
    [{ type: 'image/jpeg', name: 'a.jpg', size: 52_428_800 }, true],
    [{ type: 'image/png', name: 'a.png', size: 52_428_801 }, false],
    [{ type: '', name: 'IMG_1.HEIC', size: 5_000_000 }, true],
    [{ type: 'application/pdf', name: 'a.pdf', size: 10 }, false],
  ])('isAcceptablePhoto(%o) is %s', (file, accepted) => {
    expect(isAcceptablePhoto(file)).toBe(accepted);
  });

  it('tries scales from 4096 ÷ longer side down by 0.85 while above 0.2', () => {
    expect(encodingScales(6000).map((s) => s.toFixed(4))).toEqual(['0.6827', '0.5803', '0.4932', '0.4192', '0.3564', '0.3029', '0.2575', '0.2188']);
    expect(encodingScales(8000)[0]).toBe(0.512);
    expect(encodingScales(1000)[0]).toBe(1);
    expect(jpegName('IMG_0001.HEIC')).toBe('IMG_0001.jpg');
    expect(jpegName('photo')).toBe('photo.jpg');
  });
});
