// The create flow's user-facing texts and the small formatters that build them.
export const TEXT = {
  noService: '云端服务暂不可用，请稍后重试。',
  refused: '请选择 50MB 以内的 jpg、png、webp 或 heic 图片。',
  uploadFailed: '上传失败，请重试。',
  developFailed: '显影失败，请重试。',
  tooLong: '等待超过 25 分钟。任务可能仍在云端运行，可继续查询原任务。',
  unreachable: '暂时无法获取进度。可继续查询原任务，不会重复提交。',
  resubmitFailed: '云端提交失败，请重试。',
  recordFailed: '显影已完成，但作品未能保存到作品库，请重试。',
  startingEngine: '正在启动本机显卡引擎',
  reading: '正在读取照片',
  uploadingLocal: '照片交给本机显卡',
  uploading: '照片上传中',
  uploaded: '照片已上传 · 等待服务确认',
  acceptedLocal: '已接收 · 本机显卡准备中',
  accepted: '已接收 · 等待 GPU 唤醒',
  queuedLocal: '已排队 · 等待本机显卡',
  queued: '已排队 · 等待 GPU 唤醒',
  developing: '高斯泼溅 · 显影中',
  recording: '显影完成 · 正在保存到作品库',
  offline: '网络中断 · 恢复后自动继续',
  reconnecting: '连接暂时中断 · 正在重新查询',
} as const;

export const FALLBACK_REASON = {
  engineUnavailable: '显卡引擎不可用',
  tooSlow: '处理时间过长',
  taskFailed: '显卡处理失败',
  noAnswer: '显卡引擎无响应',
} as const;

const MIB = 1_048_576;

export const megabytes = (bytes: number) => (bytes / MIB).toFixed(1);

export function readingText(read: number, total: number, stalled: boolean): string {
  const lead = stalled ? '正在等待系统取回原图' : TEXT.reading;
  return `${lead} · ${megabytes(read)} / ${megabytes(total)} MB`;
}

export function compressingText(size: number): string {
  return `照片 ${megabytes(size)} MB，正在压缩到 20MB 以内`;
}

export function uploadSpeed(bytesPerSecond: number): string {
  return bytesPerSecond >= MIB ? `${megabytes(bytesPerSecond)} MB/s` : `${Math.round(bytesPerSecond / 1024)} KB/s`;
}

export function uploadText(sent: number, total: number, bytesPerSecond: number): string {
  if (sent >= total) return TEXT.uploaded;
  return `${TEXT.uploading} · ${megabytes(sent)} / ${megabytes(total)} MB · ${uploadSpeed(bytesPerSecond)}`;
}

export function fallbackText(reason: string): string {
  return `本机${reason.replace(/[。.]$/, '')} · 已改由云端继续`;
}

/** Minutes are not capped at 59: 75 minutes read "75:00". */
export function clockText(seconds: number): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(Math.floor(seconds / 60))}:${two(seconds % 60)}`;
}
