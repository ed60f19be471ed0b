import { describe, expect, it } from 'vitest';
import { photoFactsFromBytes, readPhotoFacts } from './exif';
import { buildTiff, heicWithExif, jpegWithExif, pngWithExif, webpWithExif, type ExifLayout } from './exif-fixtures';

const CAMERA: ExifLayout = {
  ifd0: { 271: { ascii: 'Apple' }, 272: { ascii: 'iPhone 15 Pro' }, 306: { ascii: '2024:05:02 09:00:00' } },
  exif: {
    36867: { ascii: '2024:05:01 18:30:12' },
    33434: { rational: [[1, 250]] },
    33437: { rational: [[9, 5]] },
    34855: { short: [64] },
    37386: { rational: [[686, 100]] },
    41989: { short: [26] },
    42036: { ascii: '  iPhone 15 Pro back camera  ' },
  },
  gps: {
    1: { ascii: 'N' },
    2: { rational: [[22, 1], [16, 1], [504, 10]] },
    3: { ascii: 'E' },
    4: { rational: [[114, 1], [9, 1], [324, 10]] },
  },
};

const EXPECTED = {
  taken: '2024-05-01 18:30',
  make: 'Apple',
  model: 'iPhone 15 Pro',
  lens: 'iPhone 15 Pro back camera',
  focal: 6.86,
  focal35: 26,
  fNumber: 1.8,
  exposure: 0.004,
  iso: 64,
  lat: 22.28067,
  lon: 114.159,
};

describe('readPhotoFacts', () => {
  it.each([
    ['JPEG', jpegWithExif],
    ['PNG eXIf', pngWithExif],
    ['WebP EXIF', webpWithExif],
    ['HEIC', heicWithExif],
  ])('reads the facts of a %s file in both byte orders', async (_name, wrap) => {
    for (const bigEndian of [false, true]) {
      const file = wrap(buildTiff({ ...CAMERA, bigEndian }));
      expect(await readPhotoFacts(new Blob([file as Uint8Array<ArrayBuffer>]))).toEqual(EXPECTED);
    }
  });

  it.each<[string, ExifLayout, object | null]>([
    ['south and west are negative', { gps: { 1: { ascii: 'S' }, 2: { rational: [[33, 1], [52, 1], [0, 1]] }, 3: { ascii: 'W' }, 4: { rational: [[70, 1], [30, 1]] } } }, { lat: -33.86667, lon: -70.5 }],
    ['a zero position is dropped', { gps: { 2: { rational: [[0, 1]] }, 4: { rational: [[0, 1]] } }, ifd0: { 271: { ascii: 'X' } } }, { make: 'X' }],
    ['a single coordinate is dropped', { gps: { 2: { rational: [[10, 1]] } }, ifd0: { 271: { ascii: 'X' } } }, { make: 'X' }],
    ['an all-zero DateTimeOriginal gives no time, even with a valid DateTime', { ifd0: { 306: { ascii: '2020:01:01 10:00:00' }, 271: { ascii: 'X' } }, exif: { 36867: { ascii: '0000:00:00 00:00:00' } } }, { make: 'X' }],
    ['DateTime stands in for an absent DateTimeOriginal', { ifd0: { 306: { ascii: '2020:01:01T10:07:00' } } }, { taken: '2020-01-01 10:07' }],
    ['focal35 = 0 is absent and a zero denominator gives no value', { exif: { 41989: { short: [0] }, 33437: { rational: [[1, 0]] }, 34855: { long: [100] } } }, { iso: 100 }],
    ['signed rationals are read', { exif: { 33434: { srational: [[-1, -4]] } } }, { exposure: 0.25 }],
    ['no tags give null', {}, null],
  ])('%s', (_name, layout, expected) => {
    expect(photoFactsFromBytes(jpegWithExif(buildTiff(layout)))).toEqual(expected);
  });

  it('gives null without an EXIF block or for truncated data', () => {
    expect(photoFactsFromBytes(new TextEncoder().encode('no exif here at all'))).toBeNull();
    const file = jpegWithExif(buildTiff(CAMERA));
    expect(photoFactsFromBytes(file.subarray(0, 20))).toBeNull();
  });
});
