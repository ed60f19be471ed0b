// Brings a photo below the service's upload limit by re-encoding it as JPEG
// at falling scales and qualities.

import { UPLOAD_LIMIT_BYTES } from '../../service/jobs';

export const ENCODED_LIMIT_BYTES = 20_447_232;
export const MESSAGE_CANNOT_COMPRESS =
  '这张照片超过 20MB，且当前浏览器无法在本地压缩它（HEIC 在电脑浏览器上常见）。请先导出为 JPG 再上传。';

const MAX_SIDE = 4096;
const SCALE_STEP = 0.85;
const MIN_SCALE = 0.2;
const QUALITIES = [0.95, 0.92, 0.88, 0.84];

export interface PreparedPhoto {
  file: File;
  reencoded: boolean;
}

/** The scales tried for a photo whose longer side is `longSide` pixels. */
export function encodingScales(longSide: number): number[] {
  const scales: number[] = [];
  for (let scale = Math.min(1, MAX_SIDE / longSide); scale > MIN_SCALE; scale *= SCALE_STEP) scales.push(scale);
  return scales;
}

export function jpegName(name: string): string {
  const dot = name.lastIndexOf('.');
  return `${dot > 0 ? name.slice(0, dot) : name}.jpg`;
}

async function decode(blob: Blob): Promise<ImageBitmap> {
  try {
    const bitmap = await createImageBitmap(blob);
    if (!bitmap.width || !bitmap.height) throw new Error('empty image');
    return bitmap;
  } catch (error) {
    throw new Error(MESSAGE_CANNOT_COMPRESS, { cause: error });
  }
}

function encode(canvas: HTMLCanvasElement, quality: number): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality));
}

/** The photo to submit: unchanged when small enough, else a re-encoded JPEG. */
export async function preparePhoto(blob: Blob, fileName: string): Promise<PreparedPhoto> {
  if (blob.size <= UPLOAD_LIMIT_BYTES) return { file: new File([blob], fileName, { type: blob.type }), reencoded: false };
  const bitmap = await decode(blob);
  const canvas = document.createElement('canvas');
  try {
    const context = canvas.getContext('2d');
    if (!context) throw new Error(MESSAGE_CANNOT_COMPRESS);
    for (const scale of encodingScales(Math.max(bitmap.width, bitmap.height))) {
      canvas.width = Math.max(1, Math.round(bitmap.width * scale));
      canvas.height = Math.max(1, Math.round(bitmap.height * scale));
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = 'high';
      context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
      for (const quality of QUALITIES) {
        const encoded = await encode(canvas, quality);
        if (!encoded) throw new Error(MESSAGE_CANNOT_COMPRESS);
        if (encoded.size <= ENCODED_LIMIT_BYTES) {
          return { file: new File([encoded], jpegName(fileName), { type: 'image/jpeg' }), reencoded: true };
        }
      }
    }
    throw new Error(MESSAGE_CANNOT_COMPRESS);
  } finally {
    canvas.width = 0;
    canvas.height = 0;
    bitmap.close();
  }
}
