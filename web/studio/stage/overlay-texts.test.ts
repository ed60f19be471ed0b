import { describe, expect, it } from 'vitest';
import { overlayTexts, type LoadView } from './overlay-texts';

const base: LoadView = {
  hasUrl: true,
  phase: 'download',
  progress: { received: 0, total: 0, retry: 0, lossless: false },
  elapsed: 3,
  stalled: false,
  lightweight: false,
};
const MiB = 1024 * 1024;

describe('loading overlay texts', () => {
  it.each([
    [{ hasUrl: false }, '正在获取场景文件', '正在获取这件作品的访问凭证。', null],
    [{}, '载入完整场景', '0.0 MB · 3 秒 · 等待文件服务', null],
    [{ progress: { received: 1.5 * MiB, total: 6 * MiB, retry: 0, lossless: false } }, '载入完整场景', '1.5 / 6.0 MB · 3 秒', 0.25],
    [{ progress: { received: 2 * MiB, total: 0, retry: 2, lossless: false } }, '正在恢复下载', '2.0 MB · 3 秒', null],
    [{ progress: { received: 9, total: 9, retry: 0, lossless: true, phase: 'unpack' as const } }, '无损还原场景数据', '0.0 / 0.0 MB · 3 秒', 1],
    [{ stalled: true, progress: { received: MiB, total: 0, retry: 1, lossless: false } }, '网络暂时没有进展', '1.0 MB · 3 秒', null],
    [{ lightweight: true }, '打开历史离线预览', '0.0 MB · 3 秒 · 等待文件服务', null],
    [{ phase: 'decode' as const, elapsed: 12 }, '解析与排序', '下载完成，正在为当前设备准备画面 · 12 秒', null],
  ])('%j', (over, stage, note, fraction) => {
    const t = overlayTexts({ ...base, ...over });
    expect([t.stage, t.note, t.fraction]).toEqual([stage, note, fraction]);
  });

  it.each([
    [{ stalled: true }, '已收到的数据会暂时保留；网络超时后自动尝试续传。'],
    [{ lightweight: true }, '当前为以前保存的轻量缓存，联网后可恢复完整场景。'],
    [{}, '保留完整点数与细节 · 保存后再次打开无需下载'],
  ])('second note for %j', (over, detail) => {
    expect(overlayTexts({ ...base, ...over }).detail).toBe(detail);
  });
});
