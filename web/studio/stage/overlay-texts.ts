import type { DownloadProgress } from '../../scene/types';

export interface LoadView {
  hasUrl: boolean;
  phase: 'download' | 'decode';
  progress: DownloadProgress;
  elapsed: number;
  stalled: boolean;
  lightweight: boolean;
}

export interface OverlayTexts {
  stage: string;
  note: string;
  detail: string;
  /** Fraction received, or null for an indeterminate bar. */
  fraction: number | null;
}

const MIB = 1024 * 1024;
const mib = (n: number) => (n / MIB).toFixed(1);

function stageName(v: LoadView): string {
  if (!v.hasUrl) return '正在获取场景文件';
  if (v.phase === 'decode') return '解析与排序';
  if (v.progress.phase === 'unpack') return '无损还原场景数据';
  if (v.stalled) return '网络暂时没有进展';
  if (v.progress.retry > 0) return '正在恢复下载';
  return v.lightweight ? '打开历史离线预览' : '载入完整场景';
}

function firstNote(v: LoadView): string {
  if (!v.hasUrl) return '正在获取这件作品的访问凭证。';
  if (v.phase === 'decode') return `下载完成，正在为当前设备准备画面 · ${v.elapsed} 秒`;
  const { received, total } = v.progress;
  const size = total > 0 ? `${mib(received)} / ${mib(total)}` : mib(received);
  return `${size} MB · ${v.elapsed} 秒${received === 0 ? ' · 等待文件服务' : ''}`;
}

function secondNote(v: LoadView): string {
  if (v.stalled) return '已收到的数据会暂时保留；网络超时后自动尝试续传。';
  if (v.lightweight) return '当前为以前保存的轻量缓存，联网后可恢复完整场景。';
  return '保留完整点数与细节 · 保存后再次打开无需下载';
}

export function overlayTexts(v: LoadView): OverlayTexts {
  const downloading = v.hasUrl && v.phase === 'download';
  const known = downloading && v.progress.total > 0;
  return {
    stage: stageName(v),
    note: firstNote(v),
    detail: secondNote(v),
    fraction: known ? Math.min(1, v.progress.received / v.progress.total) : null,
  };
}
