// Every image the assistant receives is a JPEG data URL of bounded size.

const LONG_SIDE = 1536;
const QUALITIES = [0.86, 0.7, 0.5];
export const DATA_URL_LIMIT = 1_398_000;
export const PIXEL_LIMIT = 40_000_000;

export class AssistantImageError extends Error {}

export function encodeForAssistant(source: CanvasImageSource, width: number, height: number): string {
  if (!(width > 0) || !(height > 0)) throw new AssistantImageError('画面还没准备好，请稍后重试。');
  const scale = Math.min(1, LONG_SIDE / Math.max(width, height));
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width * scale));
  canvas.height = Math.max(1, Math.round(height * scale));
  const context = canvas.getContext('2d');
  if (!context) throw new AssistantImageError('浏览器无法读取图片。');
  context.fillStyle = '#fff';
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.drawImage(source, 0, 0, canvas.width, canvas.height);
  return firstFitting((quality) => canvas.toDataURL('image/jpeg', quality));
}

/** The first encoding, from the best quality down, that stays within the limit. */
export function firstFitting(encode: (quality: number) => string): string {
  for (const quality of QUALITIES) {
    const url = encode(quality);
    if (url.length <= DATA_URL_LIMIT) return url;
  }
  throw new AssistantImageError('图片过大，请选择局部截图。');
}

/** Loads an image file; its size is known before its pixels are decoded. */
function loadImage(file: Blob): Promise<{ image: HTMLImageElement; release(): void }> {
  const url = URL.createObjectURL(file);
  const image = new Image();
  return new Promise((resolve, reject) => {
    image.onload = () => resolve({ image, release: () => URL.revokeObjectURL(url) });
    image.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new AssistantImageError('浏览器无法读取图片。'));
    };
    image.src = url;
  });
}

/** Decodes an image file and encodes it; refuses images above 40 million pixels before drawing them. */
export async function readImageFile(file: Blob): Promise<string> {
  const { image, release } = await loadImage(file);
  try {
    const { naturalWidth: width, naturalHeight: height } = image;
    if (width * height > PIXEL_LIMIT) throw new AssistantImageError('图片像素过多。');
    return encodeForAssistant(image, width, height);
  } finally {
    release();
  }
}
