// Mutated image files: the EXIF reader must give facts or null, never throw or hang.
import { describe, expect, it } from 'vitest';
import { readPhotoFacts } from './exif';
import { buildTiff, jpegWithExif, pngWithExif, webpWithExif } from './exif-fixtures';

function lcg(seed: number): () => number {
  return () => (seed = (Math.imul(seed, 1_664_525) + 1_013_904_223) >>> 0) / 4294967296;
}

describe('readPhotoFacts on mutated files', () => {
  it('survives 10,000 mutated JPEG, PNG and WebP files', async () => {
    const tiff = buildTiff({
      ifd0: { 271: { ascii: 'Make' }, 272: { ascii: 'Model' } },
      exif: { 36867: { ascii: '2024:05:01 18:30:12' }, 33434: { rational: [[1, 250]] }, 34855: { short: [64] } },
      gps: { 1: { ascii: 'N' }, 2: { rational: [[22, 1], [16, 1], [504, 10]] }, 3: { ascii: 'E' }, 4: { rational: [[114, 1], [9, 1], [324, 10]] } },
    });
    const files = [jpegWithExif(tiff), pngWithExif(tiff), webpWithExif(tiff)];
    const random = lcg(42);
    let withFacts = 0;
    for (let i = 0; i < 10_000; i++) {
      const bytes = files[i % 3].slice(0, 1 + Math.floor(random() * files[i % 3].length * 1.2));
      for (let flips = Math.floor(random() * 6); flips > 0; flips--) bytes[Math.floor(random() * bytes.length)] = Math.floor(random() * 256);
      const facts = await readPhotoFacts(new Blob([bytes]));
      if (facts) {
        withFacts++;
        expect(typeof facts).toBe('object');
      }
    }
    expect(withFacts).toBeGreaterThan(100);
  }, 60_000);
});
