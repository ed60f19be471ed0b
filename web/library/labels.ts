// Plain-words save state of a work, as cards, discs and the studio show it.
import type { WorkRecord } from './work-record';

type LabelWork = Pick<WorkRecord, 'cacheState'> & Partial<Pick<WorkRecord, 'viewerReady' | 'plyReady' | 'mobileReady'>>;

export function cacheStateLabel(work: LabelWork): string {
  switch (work.cacheState) {
    case 'saving':
      return '正在保存到此浏览器…';
    case 'local':
      return work.mobileReady && !work.viewerReady && !work.plyReady ? '已保存历史轻量缓存（非完整模型）' : '已保存在此浏览器';
    case 'partial':
      return '未完整离线保存';
    default:
      return '仅有云端记录 · 可保存到此浏览器';
  }
}

/** The label with its tick where a work is stored locally. */
export function cacheStateText(work: LabelWork): string {
  return work.cacheState === 'local' ? `✓ ${cacheStateLabel(work)}` : cacheStateLabel(work);
}
