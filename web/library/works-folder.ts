// Desktop mirror of works into the works folder on disk, through the host
// commands `save_work_file` (raw 8 MiB pieces) and `open_works_folder`.
import { invoke, isDesktopClient } from '../shared/desktop-bridge';
import { worksFolderName, type WorkRecord } from './work-record';

export const PIECE_BYTES = 8 * 1024 * 1024;

export type WorkFileData = Blob | ArrayBuffer | Uint8Array | string;

function asBlob(data: WorkFileData): Blob {
  if (typeof data === 'string') return new Blob([data], { type: 'application/json' });
  if (data instanceof Blob) return data;
  return new Blob([data as BlobPart]);
}

/**
 * Writes one file into a work's folder; false outside the desktop client or
 * when any piece is refused. Pieces go strictly one after another, as raw
 * bytes (a Blob body would crash the host); the next piece is read from the
 * blob while the current one is being written.
 */
export async function saveWorkFile(folder: string, fileName: string, data: WorkFileData): Promise<boolean> {
  if (!isDesktopClient()) return false;
  const blob = asBlob(data);
  const readPiece = (offset: number) => {
    const piece = blob.slice(offset, Math.min(blob.size, offset + PIECE_BYTES)).arrayBuffer();
    piece.catch(() => undefined); // a save stopped early never awaits its read-ahead
    return piece;
  };
  try {
    let offset = 0;
    let next = readPiece(0);
    do {
      const end = Math.min(blob.size, offset + PIECE_BYTES);
      const body = await next;
      if (end < blob.size) next = readPiece(end);
      await invoke('save_work_file', body, {
        headers: {
          'x-work-folder': folder,
          'x-file-name': fileName,
          'x-chunk-offset': String(offset),
          'x-chunk-final': end >= blob.size ? '1' : '0',
        },
      });
      offset = end;
    } while (offset < blob.size);
    return true;
  } catch (e) {
    console.warn('[客户端] 作品未能写入本地文件夹：', e);
    return false;
  }
}

/** Shows a work's folder, or the works folder itself for null. */
export function openWorksFolder(folder: string | null = null): Promise<unknown> {
  return invoke('open_works_folder', { folder });
}

/** The description written at the start of every save. */
export function workInfoJson(work: WorkRecord): string {
  const info = {
    title: work.title,
    date: work.date,
    createdAt: new Date(work.createdAt).toISOString(),
    source: work.meta,
    job_id: work.job_id,
  };
  return JSON.stringify(info, null, 2);
}

/** Mirrors one file of a work in the background; the save never waits for it. */
export function mirrorWorkFile(work: WorkRecord, fileName: string, data: WorkFileData): void {
  if (isDesktopClient()) void saveWorkFile(worksFolderName(work.job_id), fileName, data);
}

/** Where the desktop host keeps its copies: Windows and Linux builds choose different folders. */
export function desktopStorageText(userAgent: string): string {
  return /Windows/.test(userAgent)
    ? '原图、3D 场景和导出的视频会另存一份到本机的 D:\\Lumora\\作品（没有 D 盘时放在安装目录下），卸载客户端也会保留。'
    : '原图、3D 场景和导出的视频会另存一份到本机“文档”文件夹下的 Lumora 作品，卸载客户端也会保留。';
}
