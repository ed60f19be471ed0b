// Dedicated worker for one generation: takes `images`, posts progress, then
// `done` with the result (its buffer transferred) or `error`.
import { generateSculpture } from './generate';
import type { CapturedImage } from './params';

self.onmessage = (event: MessageEvent<{ images: CapturedImage[] }>) => {
  try {
    const { meta, bin } = generateSculpture(event.data.images, (stage, progress) => self.postMessage({ stage, progress }));
    self.postMessage({ done: true, meta, bin }, { transfer: [bin] });
  } catch (error) {
    self.postMessage({ error: error instanceof Error ? error.message : String(error) });
  }
};
