// Work records and stored files: writing, listing, favourites, deletion and
// the change event. Records whose database write failed stay in memory
// ("pending") and in the local copy, so a work is never lost from the list.
import { ASSETS, WORKS, abortError, requestValue, transact } from './gallery-db';
import { LOCAL_COPY_KEY, mirrorToLocalCopy, readLocalCopy, removeFromLocalCopy } from './local-copy';
import { isSaveRunning, cancelSave } from './running-saves';
import {
  ASSET_KINDS,
  assetId,
  normalizeWork,
  recordFileName,
  type AssetKind,
  type WorkAsset,
  type WorkRecord,
} from './work-record';
import type { PhotoFacts } from '../shared/photo-facts';

export const CHANGE_EVENT = 'nelva-gallery-changed';
export const INTERRUPTED_SAVE_TEXT = '上次保存被中断，请联网后继续保存。';

const pending = new Map<string, WorkRecord>();

export function emitChange(): void {
  try {
    window.dispatchEvent(new Event(CHANGE_EVENT));
  } catch {
    // no window (tests outside a page)
  }
}

/** Calls back on every library change, in this window or another. */
export function subscribeWorks(callback: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === LOCAL_COPY_KEY) callback();
  };
  window.addEventListener(CHANGE_EVENT, callback);
  window.addEventListener('storage', onStorage);
  return () => {
    window.removeEventListener(CHANGE_EVENT, callback);
    window.removeEventListener('storage', onStorage);
  };
}

let migration: Promise<void> | null = null;

/** Once per page: records only in the local copy are added to the database. */
export function migrateLocalCopy(): Promise<void> {
  migration ??= (async () => {
    const local = readLocalCopy();
    if (!local.length) return;
    try {
      await transact(WORKS, 'readwrite', (tx) => {
        const works = tx.objectStore(WORKS);
        for (const record of local) {
          requestValue(works.getKey(record.id), (key) => {
            if (key === undefined) works.put(record);
          });
        }
        return () => undefined;
      });
    } catch {
      for (const record of local) if (!pending.has(record.id)) pending.set(record.id, record);
    }
  })();
  return migration;
}

function favouriteOf(record: WorkRecord, stored: WorkRecord | undefined): boolean {
  return pending.get(record.id)?.fav ?? stored?.fav ?? record.fav;
}

/**
 * Stores a record, keeping the favourite flag of the pending or stored record
 * so a favourite set while a save runs survives it. A cancelled save's write
 * is refused with "作品已删除".
 */
export async function writeWork(record: WorkRecord, signal?: AbortSignal): Promise<WorkRecord> {
  let written = record;
  try {
    written = await transact(WORKS, 'readwrite', (tx) => {
      if (signal?.aborted) throw abortError('作品已删除');
      const works = tx.objectStore(WORKS);
      requestValue(works.get(record.id), (stored: WorkRecord | undefined) => {
        written = { ...record, fav: favouriteOf(record, stored) };
        works.put(written);
      });
      return () => written;
    });
  } catch (e) {
    if (signal?.aborted) throw e;
    written = { ...record, fav: favouriteOf(record, undefined) };
    pending.set(record.id, written);
    mirrorToLocalCopy(written);
    emitChange();
    throw e;
  }
  pending.delete(record.id);
  mirrorToLocalCopy(written);
  emitChange();
  return written;
}

async function readAllRecords(): Promise<WorkRecord[]> {
  try {
    return await transact(WORKS, 'readonly', (tx) => {
      const request = tx.objectStore(WORKS).getAll();
      return () => (request.result as object[]).map(normalizeWork);
    });
  } catch {
    return readLocalCopy();
  }
}

/** All works, newest first; a save cut short by a closed page shows as partial. */
export async function listWorks(): Promise<WorkRecord[]> {
  await migrateLocalCopy();
  const byId = new Map((await readAllRecords()).map((r) => [r.id, r]));
  for (const [id, record] of pending) byId.set(id, record);
  return [...byId.values()]
    .map((r) =>
      r.cacheState === 'saving' && !isSaveRunning(r.id) ? { ...r, cacheState: 'partial' as const, cacheError: INTERRUPTED_SAVE_TEXT } : r,
    )
    .sort((a, b) => b.createdAt - a.createdAt);
}

/** The stored record of a work, or a pending one; nothing when unknown. */
export async function findWork(id: string): Promise<WorkRecord | undefined> {
  const own = pending.get(id);
  if (own) return own;
  try {
    return await transact(WORKS, 'readonly', (tx) => {
      const request = tx.objectStore(WORKS).get(id);
      return () => (request.result ? normalizeWork(request.result as object) : undefined);
    });
  } catch {
    return readLocalCopy().find((r) => r.id === id);
  }
}

/** Changes one field of a stored record; on failure a known record becomes pending. */
async function updateField(id: string, change: Partial<WorkRecord>): Promise<void> {
  await migrateLocalCopy();
  try {
    const updated = await transact(WORKS, 'readwrite', (tx) => {
      const works = tx.objectStore(WORKS);
      let result: WorkRecord | undefined;
      requestValue(works.get(id), (stored: WorkRecord | undefined) => {
        if (!stored) return;
        result = { ...normalizeWork(stored), ...change };
        works.put(result);
      });
      return () => result;
    });
    if (!updated) return;
    pending.delete(id);
    mirrorToLocalCopy(updated);
    emitChange();
  } catch (e) {
    const known = pending.get(id) ?? readLocalCopy().find((r) => r.id === id);
    if (known) {
      const record = { ...known, ...change };
      pending.set(id, record);
      mirrorToLocalCopy(record);
      emitChange();
    }
    throw e;
  }
}

export function setFavourite(id: string, fav: boolean): Promise<void> {
  return updateField(id, { fav });
}

export async function setWorkPhoto(id: string, photo: PhotoFacts | null): Promise<void> {
  await updateField(id, { photo }).catch(() => undefined);
}

/** Removes a work and its stored files; a running save of it stops without writing. */
export async function deleteWork(id: string): Promise<void> {
  cancelSave(id);
  await transact([WORKS, ASSETS], 'readwrite', (tx) => {
    tx.objectStore(WORKS).delete(id);
    const assets = tx.objectStore(ASSETS);
    for (const kind of ASSET_KINDS) assets.delete(assetId(id, kind));
    return () => undefined;
  });
  pending.delete(id);
  removeFromLocalCopy(id);
  emitChange();
}

export async function readAsset(id: string, kind: AssetKind): Promise<WorkAsset | undefined> {
  return transact(ASSETS, 'readonly', (tx) => {
    const request = tx.objectStore(ASSETS).get(assetId(id, kind));
    return () => request.result as WorkAsset | undefined;
  });
}

export async function putAsset(asset: WorkAsset, signal?: AbortSignal): Promise<void> {
  await transact(ASSETS, 'readwrite', (tx) => {
    if (signal?.aborted) throw abortError('作品已删除');
    tx.objectStore(ASSETS).put(asset);
    return () => undefined;
  });
}

export async function deleteAssets(id: string, kinds: readonly AssetKind[], signal?: AbortSignal): Promise<void> {
  await transact(ASSETS, 'readwrite', (tx) => {
    if (signal?.aborted) throw abortError('作品已删除');
    const assets = tx.objectStore(ASSETS);
    for (const kind of kinds) assets.delete(assetId(id, kind));
    return () => undefined;
  });
}

/**
 * A stored file of a work. With an expected name, only an asset stored under
 * that name (or, lacking one, the name the record gives) counts.
 */
export async function getWorkAsset(id: string, kind: AssetKind, expectedName?: string): Promise<Blob | undefined> {
  try {
    const asset = await readAsset(id, kind);
    if (!asset?.blob) return undefined;
    if (expectedName !== undefined) {
      const name = asset.filename ?? (await findWork(id).then((w) => (w ? recordFileName(w, kind) : undefined)));
      if (name !== expectedName) return undefined;
    }
    return asset.blob;
  } catch {
    return undefined;
  }
}

export interface StoredScene {
  viewer?: Blob;
  ply?: Blob;
  mobile?: Blob;
  quality: 'full' | 'mobile';
}

/** The stored scene files; the light preview only offline and only when nothing else is stored. */
export async function loadStoredScene(work: WorkRecord, online: boolean): Promise<StoredScene> {
  const [viewer, ply] = await Promise.all([
    work.viewer_file ? getWorkAsset(work.id, 'viewer', work.viewer_file) : undefined,
    getWorkAsset(work.id, 'ply', work.ply_file),
  ]);
  if (viewer || ply || online) return { viewer, ply, quality: 'full' };
  const mobile = await getWorkAsset(work.id, 'mobile', work.mobile_viewer_file);
  return { mobile, quality: mobile ? 'mobile' : 'full' };
}

/** For tests: forget in-memory state as a page reload would. */
export function resetLibraryMemory(): void {
  pending.clear();
  migration = null;
}
