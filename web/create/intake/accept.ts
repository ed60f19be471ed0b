export const MAX_PHOTO_BYTES = 52_428_800;
export const MESSAGE_NOT_ACCEPTABLE = '请选择 50MB 以内的 jpg、png、webp 或 heic 图片。';

/** An image (or a `.heic` file) of at most 50 MiB. */
export function isAcceptablePhoto(file: Pick<File, 'type' | 'name' | 'size'>): boolean {
  const looksLikeImage = (file.type ?? '').startsWith('image/') || /\.heic$/i.test(file.name ?? '');
  return looksLikeImage && file.size <= MAX_PHOTO_BYTES;
}
