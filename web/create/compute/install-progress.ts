// Figures shown for a running engine installation.
import type { InstallRecord } from './engine-status';

const MIB = 1_048_576;

/** Overall progress 0..1 over all steps; the current step counts by its bytes. */
export function overallProgress(record: InstallRecord | null): number {
  if (!record) return 0;
  const steps = Math.max(1, record.steps ?? 1);
  const fraction = record.total ? (record.received ?? 0) / record.total : 0;
  const done = Math.max(0, (record.step ?? 1) - 1) + fraction;
  return Math.min(1, Math.max(0, done / steps));
}

export const progressPercent = (record: InstallRecord | null) => Math.round(overallProgress(record) * 100);

export function sizeText(record: InstallRecord): string {
  if (!record.total) return '';
  return `${Math.round((record.received ?? 0) / MIB)} / ${Math.round(record.total / MIB)} MB`;
}

export function speedText(record: InstallRecord): string {
  const speed = record.speed ?? 0;
  if (speed <= 0) return '';
  const rate = `${(speed / MIB).toFixed(1)} MB/s`;
  if (!record.total) return rate;
  const seconds = Math.max(0, record.total - (record.received ?? 0)) / speed;
  const remaining = seconds > 90 ? `约 ${Math.round(seconds / 60)} 分钟` : `约 ${Math.round(seconds)} 秒`;
  return `${rate} · ${remaining}`;
}

export function stepText(record: InstallRecord | null): string {
  const label = record?.label || '正在准备';
  return record?.detail ? `${label} · ${record.detail}` : label;
}

export function installTitle(record: InstallRecord | null): string {
  const where = record?.step ? `${record.step}/${Math.max(1, record.steps ?? 1)}` : '准备中';
  return `正在后台安装本机引擎 · ${where}`;
}
