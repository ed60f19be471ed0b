// The save routine: stores a work's record, photo, thumbnail and scene in the
// browser (and mirrors them to the desktop works folder), one save per work
// at a time, recording every problem on the record instead of failing.
import { fetchJobFile } from '../scene';
import { isOffline, rememberJobFiles, requestMobilePreview, retryPause } from '../service';
import { abortError } from './gallery-db';
import { deletionCount, registerSave, runningSave, unregisterSave } from './running-saves';
import { deleteAssets, emitChange, findWork, getWorkAsset, migrateLocalCopy, putAsset, readAsset, writeWork } from './store';
import { makeThumbnail } from './thumbnail';
import { mirrorWorkFile, workInfoJson } from './works-folder';
import { ORIGINAL_FILE, assetId, normalizeWork, type AssetKind, type WorkRecord } from './work-record';

export interface SaveOptions {
  quality?: 'full' | 'mobile';
  /** an already downloaded scene, stored instead of downloading it again */
  sceneBlob?: Blob;
}

export const QUOTA_TEXT = '浏览器空间不足，未完整离线保存；仍可尝试云端查看，或先下载文件备份。';
export const INTERRUPTED_TEXT = '保存超时或被中断，作品记录仍保留，可联网后继续保存。';
export const UNKNOWN_FAILURE_TEXT = '未完整离线保存，仍可尝试云端查看。';
export const OFFLINE_RETRY_TEXT = '网络中断 · 恢复后自动继续保存';
export const RECONNECT_TEXT = '下载中断 · 正在重新连接';

const RETRY_PAUSES_MS = [2000, 4000];
const RETRYABLE_PHRASES = ['连接中断', '暂时中断', '没有进展', '等待服务响应超时', '无法连接'];
const MIRROR_NAMES: Partial<Record<AssetKind, string>> = { original: 'original.jpg', viewer: 'scene.splat', ply: 'scene.ply' };
const SCENE_KINDS: readonly AssetKind[] = ['ply', 'viewer', 'mobile', 'video'];

type ReadyFlag = 'originalReady' | 'plyReady' | 'viewerReady' | 'mobileReady';

/** One running save: the record it builds up and what went wrong so far. */
export interface SaveContext {
  record: WorkRecord;
  signal: AbortSignal;
  sceneBlob?: Blob;
  errors: Set<string>;
}

/** The text a failure leaves on the record for the library to show. */
export function cacheErrorText(e: unknown): string {
  const name = (e as { name?: unknown } | null)?.name;
  if (name === 'QuotaExceededError') return QUOTA_TEXT;
  if (name === 'AbortError' || name === 'TimeoutError') return INTERRUPTED_TEXT;
  const message = (e as { message?: unknown } | null)?.message;
  if (e instanceof Error || typeof message === 'string') return String(message ?? '') || UNKNOWN_FAILURE_TEXT;
  return UNKNOWN_FAILURE_TEXT;
}

function isRetryableDownload(e: unknown): boolean {
  const err = e as { name?: unknown; message?: unknown; transient?: unknown } | null;
  if (err?.name === 'TypeError' || err?.transient === true) return true;
  const message = typeof err?.message === 'string' ? err.message : '';
  return RETRYABLE_PHRASES.some((p) => message.includes(p));
}

/** Writes a snapshot of the save's record, taking back the stored favourite. */
async function persist(ctx: SaveContext): Promise<void> {
  const written = await writeWork({ ...ctx.record }, ctx.signal);
  ctx.record.fav = written.fav;
}

async function downloadWithRetries(ctx: SaveContext, name: string): Promise<Blob> {
  const { record, signal } = ctx;
  for (let attempt = 0; ; attempt++) {
    try {
      return await fetchJobFile(record.job_id, name, record.backend_url, { signal });
    } catch (e) {
      if (signal.aborted || attempt >= RETRY_PAUSES_MS.length || !isRetryableDownload(e)) throw e;
      ctx.record.cacheError = isOffline() ? OFFLINE_RETRY_TEXT : RECONNECT_TEXT;
      await persist(ctx).catch(() => undefined);
      await retryPause(RETRY_PAUSES_MS[attempt], signal);
    }
  }
}

async function storeThumbnail(ctx: SaveContext, photo: Blob): Promise<void> {
  const id = ctx.record.id;
  try {
    if (await readAsset(id, 'thumbnail')) return;
    const blob = await makeThumbnail(photo);
    await putAsset({ id: assetId(id, 'thumbnail'), workId: id, kind: 'thumbnail', blob }, ctx.signal);
    ctx.record.thumbnailReady = true;
  } catch {
    // the card falls back to the photo
  }
}

/** Stores one file of the work unless it is already stored under that name. */
export async function storeWorkAsset(ctx: SaveContext, kind: AssetKind, fileName: string, flag: ReadyFlag): Promise<void> {
  const { record, signal } = ctx;
  try {
    if (signal.aborted) throw abortError('作品已删除');
    let blob = await getWorkAsset(record.id, kind, fileName);
    if (!blob) {
      blob = kind !== 'original' && ctx.sceneBlob ? ctx.sceneBlob : await downloadWithRetries(ctx, fileName);
      await putAsset({ id: assetId(record.id, kind), workId: record.id, kind, blob, filename: fileName }, signal);
      const mirrorName = MIRROR_NAMES[kind];
      if (mirrorName) mirrorWorkFile(record, mirrorName, blob);
    }
    record[flag] = true;
    if (kind === 'original') await storeThumbnail(ctx, blob);
    await persist(ctx);
  } catch (e) {
    if (signal.aborted) throw e;
    ctx.errors.add(cacheErrorText(e));
  }
}

async function storeLightPreview(ctx: SaveContext): Promise<void> {
  try {
    const preview = await requestMobilePreview(ctx.record, ctx.record.backend_url);
    ctx.record.mobile_viewer_file = preview.mobile_viewer_file;
    if (preview.viewer_file) ctx.record.viewer_file = preview.viewer_file;
    if (preview.file_urls) ctx.record.file_urls = { ...ctx.record.file_urls, ...preview.file_urls };
  } catch (e) {
    if (ctx.signal.aborted) throw e;
    ctx.errors.add(cacheErrorText(e));
    return;
  }
  if (ctx.record.mobile_viewer_file) await storeWorkAsset(ctx, 'mobile', ctx.record.mobile_viewer_file, 'mobileReady');
}

function storeScene(ctx: SaveContext, quality: 'full' | 'mobile'): Promise<void> {
  if (quality === 'mobile') return storeLightPreview(ctx);
  const { viewer_file, ply_file } = ctx.record;
  return viewer_file ? storeWorkAsset(ctx, 'viewer', viewer_file, 'viewerReady') : storeWorkAsset(ctx, 'ply', ply_file, 'plyReady');
}

async function requestPersistence(): Promise<boolean> {
  try {
    return (await globalThis.navigator?.storage?.persist?.()) === true;
  } catch {
    return false;
  }
}

/** Existing fields overwritten by the new ones, keeping what the user set and what is stored. */
export function mergeWork(existing: WorkRecord | undefined, incoming: WorkRecord): { merged: WorkRecord; replaced: boolean } {
  const replaced = !!existing && existing.ply_file !== incoming.ply_file;
  const base: Partial<WorkRecord> = { ...existing };
  if (replaced) {
    // names of the old scene's files must not outlive it
    delete base.viewer_file;
    delete base.mobile_viewer_file;
  }
  const either = (flag: keyof WorkRecord) => incoming[flag] === true || existing?.[flag] === true;
  const sceneFlag = (flag: keyof WorkRecord) => !replaced && either(flag);
  const merged: WorkRecord = {
    ...(base as WorkRecord),
    ...incoming,
    title: existing?.title ?? incoming.title,
    fav: existing?.fav ?? incoming.fav,
    createdAt: existing?.createdAt ?? incoming.createdAt,
    cacheState: 'saving',
    originalReady: either('originalReady'),
    thumbnailReady: either('thumbnailReady'),
    viewerReady: sceneFlag('viewerReady'),
    mobileReady: sceneFlag('mobileReady'),
    plyReady: sceneFlag('plyReady'),
    videoReady: sceneFlag('videoReady'),
  };
  delete merged.cacheError;
  if (incoming.photo === undefined && existing?.photo !== undefined) merged.photo = existing.photo;
  return { merged, replaced };
}

function finalState(ctx: SaveContext, quality: 'full' | 'mobile'): void {
  const r = ctx.record;
  const sceneReady = quality === 'mobile' ? r.mobileReady : r.plyReady || r.viewerReady;
  r.cacheState = r.originalReady && sceneReady ? 'local' : 'partial';
  if (ctx.errors.size) r.cacheError = [...ctx.errors].join(' ');
  else delete r.cacheError;
}

/**
 * Writes a work's record so the library lists it, before its files are
 * stored by `saveWork`; raises when the record could not be written.
 */
export async function recordWork(work: object): Promise<WorkRecord> {
  const incoming = normalizeWork(work);
  await migrateLocalCopy();
  return writeWork((await findWork(incoming.id)) ?? incoming);
}

/** Stores or completes a work in the library and returns its final record. */
export async function saveWork(work: object, options: SaveOptions = {}): Promise<WorkRecord> {
  const quality = options.quality ?? 'full';
  const incoming = normalizeWork(work);
  const deletionsBefore = deletionCount(incoming.id);
  await migrateLocalCopy();
  rememberJobFiles(incoming.job_id, incoming.job_token ?? '', incoming.file_urls ?? {});
  const existing = await findWork(incoming.id);
  const { merged, replaced } = mergeWork(existing, incoming);

  // deleted while this save was still looking up the record: nothing to save
  if (deletionCount(merged.id) !== deletionsBefore) return merged;
  const running = runningSave(merged.id);
  if (running) {
    if (!replaced && !options.sceneBlob && quality === 'mobile') return existing ?? merged;
    await running.done;
    return (await findWork(merged.id)) ? saveWork(work, options) : merged;
  }

  const save = registerSave(merged.id);
  const ctx: SaveContext = { record: merged, signal: save.controller.signal, sceneBlob: options.sceneBlob, errors: new Set() };
  try {
    if (replaced) await deleteAssets(merged.id, SCENE_KINDS, ctx.signal);
    await persist(ctx);
    mirrorWorkFile(ctx.record, 'info.json', workInfoJson(ctx.record));
    ctx.record.persistent = await requestPersistence();
    await Promise.all([storeWorkAsset(ctx, 'original', ORIGINAL_FILE, 'originalReady'), storeScene(ctx, quality)]);
    finalState(ctx, quality);
    await persist(ctx);
  } catch (e) {
    if (!ctx.signal.aborted) {
      ctx.record.cacheState = 'partial';
      ctx.record.cacheError = cacheErrorText(e);
      await persist(ctx).catch(() => undefined);
    }
  } finally {
    unregisterSave(merged.id, save);
    emitChange();
  }
  return ctx.record;
}
