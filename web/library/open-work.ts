// Opening a work from the library into the studio, from stored files when
// they exist, and restoring the full scene after a light preview.
import { getCurrentWork, setCurrentWork, setPage } from '../shared/page-store';
import { currentServiceAddress, isOffline, refreshFileUrls, rememberJobFiles } from '../service';
import { unreachableReason } from './page-origin';
import { saveWork } from './save-work';
import { getWorkAsset, loadStoredScene } from './store';
import { isSameWork, workAddressProblem, type CurrentWork, type WorkRecord } from './work-record';

const OFFLINE_NOT_STORED = '这件作品还没有完整保存到此浏览器，请联网后打开或继续保存。';
const RESTORE_OFFLINE = '请先连接网络，再恢复完整场景。历史缓存会继续保留。';
const RESTORE_FAILED = '完整场景暂时无法载入，请检查网络后重试。';

const OFFLINE_URL_FIELDS = ['offline_mobile_url', 'offline_original_url', 'offline_viewer_url', 'offline_ply_url', 'offline_video_url'] as const;

let openNumber = 0;

/**
 * The viewer file: the work's own, else the full scene's `.splat` twin when
 * the service's fresh listing names it. Links stored with the work may list
 * files the service no longer has, so they never count.
 */
function viewerFileFor(work: WorkRecord, refreshed: Record<string, string> | undefined): string | undefined {
  if (work.viewer_file) return work.viewer_file;
  const twin = work.ply_file.replace(/\.ply$/, '.splat');
  return twin !== work.ply_file && refreshed && twin in refreshed ? twin : undefined;
}

function revokeOfflineUrls(work: Partial<CurrentWork> | null | undefined): void {
  for (const field of OFFLINE_URL_FIELDS) {
    const url = work?.[field];
    if (url) URL.revokeObjectURL(url);
  }
}

/** Makes a work current, letting go of the stored-file links of the one it replaces. */
export function replaceCurrentWork(next: CurrentWork | null): void {
  const previous = getCurrentWork() as CurrentWork | null;
  if (previous && previous !== next) {
    const kept = new Set(OFFLINE_URL_FIELDS.map((f) => next?.[f]));
    revokeOfflineUrls(Object.fromEntries(OFFLINE_URL_FIELDS.map((f) => [f, kept.has(previous[f]) ? undefined : previous[f]])));
  }
  setCurrentWork(next);
}

/** Changes the current work only while it is still the given one. */
function updateCurrentIfSame(work: WorkRecord, change: Partial<CurrentWork>): void {
  const current = getCurrentWork() as CurrentWork | null;
  if (current && isSameWork(current, work)) setCurrentWork({ ...current, ...change });
}

const objectUrl = (blob: Blob | undefined) => (blob ? URL.createObjectURL(blob) : undefined);

export async function openWork(work: WorkRecord): Promise<void> {
  const number = ++openNumber;
  rememberJobFiles(work.job_id, work.job_token, work.file_urls);
  const online = !isOffline();
  const [scene, original, video] = await Promise.all([
    loadStoredScene(work, online),
    getWorkAsset(work.id, 'original'),
    work.mp4_file ? getWorkAsset(work.id, 'video', work.mp4_file) : undefined,
  ]);
  if (number !== openNumber) return;
  const sceneStored = !!(scene.viewer || scene.ply || scene.mobile);
  const address = work.backend_url || currentServiceAddress();
  if (!sceneStored) {
    if (!online) throw new Error(OFFLINE_NOT_STORED);
    const reason = workAddressProblem({ backend_url: address }) || unreachableReason(address);
    if (reason) throw new Error(reason);
  }
  let record: WorkRecord = { ...work, backend_url: address };
  let refreshed: Record<string, string> | undefined;
  if (!scene.viewer && !scene.ply && scene.quality === 'full' && work.job_token) {
    refreshed = await refreshFileUrls(work.job_id, address);
    if (number !== openNumber) return;
    record = { ...record, file_urls: { ...work.file_urls, ...refreshed } };
  }
  if (scene.quality === 'full') record = { ...record, viewer_file: viewerFileFor(record, refreshed) };
  replaceCurrentWork({
    ...record,
    gallery_id: work.id,
    viewer_quality: scene.quality,
    offline_mobile_url: objectUrl(scene.mobile),
    offline_original_url: objectUrl(original),
    offline_viewer_url: objectUrl(scene.viewer),
    offline_ply_url: objectUrl(scene.ply),
    offline_video_url: objectUrl(video),
  });
  if (!sceneStored) void saveWork(record, { quality: 'full' });
  setPage('studio');
}

/** From the studio's light-preview view: fetch and keep the full scene. */
export async function restoreFullScene(work: WorkRecord): Promise<void> {
  if (isOffline()) {
    updateCurrentIfSame(work, { restore_error: RESTORE_OFFLINE });
    return;
  }
  try {
    rememberJobFiles(work.job_id, work.job_token, work.file_urls);
    const address = work.backend_url || currentServiceAddress();
    const refreshed = await refreshFileUrls(work.job_id, address);
    const restored: WorkRecord = {
      ...work,
      backend_url: address,
      file_urls: { ...work.file_urls, ...refreshed },
      viewer_file: viewerFileFor(work, refreshed),
    };
    updateCurrentIfSame(work, { ...restored, viewer_quality: 'full', restore_error: undefined });
    void saveWork(restored, { quality: 'full' });
  } catch (e) {
    updateCurrentIfSame(work, { restore_error: (e as Error)?.message || RESTORE_FAILED });
  }
}

/** The studio downloaded the current work's scene itself: keep it without a second download. */
export function onStudioSceneLoaded(work: WorkRecord, sceneBlob: Blob): Promise<WorkRecord> {
  return saveWork(work, { quality: 'full', sceneBlob });
}

/** After a deletion: the studio must not keep showing a removed work. */
export function forgetCurrentWorkIf(work: WorkRecord): void {
  const current = getCurrentWork() as CurrentWork | null;
  if (current && isSameWork(current, work)) replaceCurrentWork(null);
}
