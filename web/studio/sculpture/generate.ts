// A whole sculpture from three captures: paint each, lift all, pack. The
// worker runs this; it is plain code so tests and benchmarks run it too.
import { Lcg } from './lcg';
import { liftStrokes } from './lift';
import { paintImage } from './paint';
import type { CapturedImage, Sculpture } from './params';
import { packStrokes } from './stroke-data';

export type Stage = 'paint' | 'lift';

const PAINT_SHARE = 0.45;

export function generateSculpture(
  images: readonly CapturedImage[],
  onProgress: (stage: Stage, progress: number) => void = () => undefined,
): Sculpture {
  if (images.length !== 3) throw new Error(`需要 3 张取景图，收到 ${images.length} 张`);
  const { width, height } = images[0];
  for (const image of images) {
    if (image.width !== width || image.height !== height || image.rgba.length !== width * height * 4) {
      throw new Error('取景图的尺寸不一致');
    }
  }
  const painted = images.map((image, k) => {
    onProgress('paint', (k / 3) * PAINT_SHARE);
    return paintImage(image, new Lcg(3 + k));
  });
  const lifted = liftStrokes(painted, width, height, (done) => onProgress('lift', PAINT_SHARE + (1 - PAINT_SHARE) * done));
  return packStrokes(lifted, width, height);
}
