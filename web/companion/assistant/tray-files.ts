// The image tray's rules for what it takes, and the messages of each outcome.
import type { PageReading } from './page-reading';

export const TRAY_ACCEPT = 'image/jpeg,image/png,image/webp';
const TRAY_BYTES = 20_971_520;

export const TRAY_MESSAGES = {
  wrongFile: '请选择 20MB 以内的 JPG、PNG 或 WebP 图片。',
  unreadableFile: '无法读取截图，请换一张较小的图片。',
  screenFailed: '无法截取屏幕，可以改用上传截图。',
  pageImagesUnreadable: '页面图片暂时无法读取，可以改用截图。',
  noPageImages: '当前页面没有可附上的图片。',
  pageImagesTooLarge: '页面图片过大，可以改用局部截图。',
} as const;

export function isTrayFile(file: Pick<File, 'type' | 'size'>): boolean {
  return TRAY_ACCEPT.split(',').includes(file.type) && file.size <= TRAY_BYTES;
}

/** The message for a page reading that brought no image, when it brought none. */
export function pageImageMessage(reading: Pick<PageReading, 'image' | 'omitted'>): string | null {
  if (reading.image) return null;
  return reading.omitted > 0 ? TRAY_MESSAGES.pageImagesUnreadable : TRAY_MESSAGES.noPageImages;
}

export function traySummary(attached: number): string {
  return attached > 0 ? `图片 · 已附 ${attached}` : '图片';
}
