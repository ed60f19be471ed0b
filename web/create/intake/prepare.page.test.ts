// Photo preparation in Chromium: re-encoding below the upload limit, reading with progress.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarnessPage, type HarnessPage } from '../../testing/service-page';

let harness: HarnessPage;

beforeAll(async () => {
  harness = await openHarnessPage();
});
afterAll(() => harness?.close());

describe('preparePhoto', () => {
  it('re-encodes a 30 MB 8000 × 6000 JPEG starting at scale 0.512', async () => {
    const result = await harness.page.evaluate(async () => {
      const canvas = new OffscreenCanvas(8000, 6000);
      const context = canvas.getContext('2d')!;
      const image = context.createImageData(8000, 6000);
      let seed = 7;
      for (let i = 0; i < image.data.length; i += 4) {
        seed = (seed * 1_103_515_245 + 12_345) >>> 0;
        const noise = (seed >>> 24) & 0x3f;
        const x = (i / 4) % 8000;
        image.data[i] = (x >> 5) + noise;
        image.data[i + 1] = 90 + noise;
        image.data[i + 2] = 160 - noise;
        image.data[i + 3] = 255;
      }
      context.putImageData(image, 0, 0);
      const source = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.97 });
      const prepared = await window.lumora.intake.preparePhoto(source, 'IMG_0042.JPEG');
      const bitmap = await createImageBitmap(prepared.file);
      return { sourceSize: source.size, size: prepared.file.size, name: prepared.file.name, type: prepared.file.type, reencoded: prepared.reencoded, width: bitmap.width, height: bitmap.height };
    });
    expect(result.sourceSize).toBeGreaterThan(20_971_520);
    expect(result).toMatchObject({ name: 'IMG_0042.jpg', type: 'image/jpeg', reencoded: true, width: 4096, height: 3072 });
    expect(result.size).toBeLessThanOrEqual(20_447_232);
  });

  it.each([
    ['keeps a 19 MB photo unchanged', 19_000_000, 'image/png', 'p.png', 'unchanged'],
    ['refuses a 25 MB HEIC it cannot decode', 25_000_000, 'image/heic', 'p.heic', '这张照片超过 20MB，且当前浏览器无法在本地压缩它（HEIC 在电脑浏览器上常见）。请先导出为 JPG 再上传。'],
  ])('%s', async (_name, size, type, name, expected) => {
    const outcome = await harness.page.evaluate(
      async ({ size, type, name }) => {
        try {
          const prepared = await window.lumora.intake.preparePhoto(new Blob([new Uint8Array(size)], { type }), name);
          return prepared.reencoded || prepared.file.size !== size || prepared.file.name !== name ? 'changed' : 'unchanged';
        } catch (error) {
          return (error as Error).message;
        }
      },
      { size, type, name },
    );
    expect(outcome).toBe(expected);
  });
});

describe('readPhoto', () => {
  it('reports progress chunk by chunk and cancels as AbortError', async () => {
    const outcome = await harness.page.evaluate(async () => {
      const { readPhoto } = window.lumora.intake;
      const file = new File([new Uint8Array(3_000_000)], 'a.jpg', { type: 'image/jpeg' });
      const reports: Array<{ read: number; stalled: boolean }> = [];
      const blob = await readPhoto(file, (p) => reports.push(p));
      const controller = new AbortController();
      controller.abort();
      const cancelled = await readPhoto(file, undefined, controller.signal).catch((e: Error) => `${e.name}:${e.message}`);
      return { size: blob.size, type: blob.type, first: reports[0], last: reports.at(-1), count: reports.length, cancelled };
    });
    expect(outcome).toMatchObject({ size: 3_000_000, type: 'image/jpeg', first: { read: 0, stalled: false }, last: { read: 3_000_000, stalled: false }, cancelled: 'AbortError:已取消' });
    expect(outcome.count).toBeGreaterThan(2);
  });
});
