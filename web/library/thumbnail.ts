// A small JPEG of the photo for cards and discs; the photo itself where the
// browser cannot scale images.
const LONG_SIDE = 640;
const QUALITY = 0.84;

export function thumbnailSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, LONG_SIDE / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

async function encode(bitmap: ImageBitmap, width: number, height: number): Promise<Blob | null> {
  if (typeof OffscreenCanvas !== 'undefined') {
    const canvas = new OffscreenCanvas(width, height);
    canvas.getContext('2d')?.drawImage(bitmap, 0, 0, width, height);
    return canvas.convertToBlob({ type: 'image/jpeg', quality: QUALITY }).catch(() => null);
  }
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  canvas.getContext('2d')?.drawImage(bitmap, 0, 0, width, height);
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', QUALITY));
}

export async function makeThumbnail(photo: Blob): Promise<Blob> {
  if (typeof createImageBitmap !== 'function') return photo;
  const bitmap = await createImageBitmap(photo);
  try {
    const { width, height } = thumbnailSize(bitmap.width, bitmap.height);
    const blob = await encode(bitmap, width, height);
    return blob && blob.size > 0 ? blob : photo;
  } finally {
    bitmap.close();
  }
}
