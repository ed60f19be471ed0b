// What the page root does with a developed scene: build the work, record it
// in the works library, make it current, save its files and open the studio.
import { DEFAULT_TITLE, ORIGINAL_FILE, normalizeWork, recordWork, saveWork, type CurrentWork, type WorkRecord } from '../../library';
import { currentServiceAddress, fileUrl, type StatusAnswer } from '../../service';
import { SERVICE_SOURCES, serviceConnectionStore } from '../compute/service-connection';
import { isLocalEngineAddress } from '../compute/task-address';
import { dispatchCompanionMoment } from './companion';

const PAGE_ONLY_FIELDS = [
  'id',
  'gallery_id',
  'viewer_quality',
  'preview_error',
  'offline_mobile_url',
  'offline_original_url',
  'offline_viewer_url',
  'offline_ply_url',
  'offline_video_url',
];

export interface PageRoot {
  setCurrentWork(work: CurrentWork): void;
  setPage(page: 'studio'): void;
}

/** The library record of a finished task's answer. */
export function buildDevelopedWork(answer: StatusAnswer, today = new Date()): WorkRecord {
  const fields: Record<string, unknown> = { ...answer };
  for (const field of PAGE_ONLY_FIELDS) delete fields[field];
  const address = typeof answer.backend_url === 'string' && answer.backend_url ? answer.backend_url : currentServiceAddress();
  const jobId = typeof answer.job_id === 'string' ? answer.job_id : '';
  return normalizeWork({
    ...fields,
    backend_url: address,
    thumb: fileUrl(jobId, ORIGINAL_FILE, address),
    title: DEFAULT_TITLE,
    date: today.toLocaleDateString('zh-CN'),
    meta: isLocalEngineAddress(address) ? '本机显卡' : SERVICE_SOURCES[serviceConnectionStore.get().source].name,
    fav: false,
  });
}

/**
 * The page root's `onDevelopDone`: the studio opens only once the work is
 * recorded in the library; a failure to record it is raised to the caller.
 */
export async function completeDevelopment(answer: StatusAnswer, root: PageRoot): Promise<void> {
  const work = buildDevelopedWork(answer);
  const recorded = await recordWork(work);
  root.setCurrentWork({ ...work, gallery_id: recorded.id, viewer_quality: 'full' });
  saveWork(work, { quality: 'full' }).catch((e) => console.warn('[作品库] 作品未能保存：', e));
  root.setPage('studio');
  dispatchCompanionMoment({ kind: 'developed' });
}
