// Exporting an image version: fetched with a fresh link, then saved into the
// work's folder on the desktop, or handed to the browser as a download.
import { fetchJobFile } from '../scene';
import { saveWorkFile, worksFolderName } from '../library';
import { downloadBlob } from '../shared/browser-download';
import { isDesktopClient } from '../shared/desktop-bridge';
import { workAddress, type RetouchWork } from './edit-flow';

export interface ImageSize {
  width: number;
  height: number;
}

export interface ExportResult {
  name: string;
  /** the work folder, when the image was saved there */
  folder?: string;
}

const two = (n: number) => String(n).padStart(2, '0');

/** The UTC stamp YYYYMMDD-HHMM. */
function utcStamp(at: Date): string {
  return `${at.getUTCFullYear()}${two(at.getUTCMonth() + 1)}${two(at.getUTCDate())}-${two(at.getUTCHours())}${two(at.getUTCMinutes())}`;
}

/**
 * The export's file name. The works folder accepts only ASCII names, so the
 * copy saved there says "retouch" where the download says "修图".
 */
export function exportFileName(at: Date, size: ImageSize | null, ascii = false): string {
  const dims = size && size.width > 0 && size.height > 0 ? `_${size.width}x${size.height}` : '';
  return `Lumora_${ascii ? 'retouch' : '修图'}_${utcStamp(at)}${dims}.jpg`;
}

export interface ExportServices {
  fetchImage(work: RetouchWork, image: string): Promise<Blob>;
  saveToFolder(folder: string, name: string, blob: Blob): Promise<boolean>;
  download(name: string, blob: Blob): void;
  isDesktop(): boolean;
  now(): Date;
}

/** How long a download's object URL is kept for the browser to take the file. */
const REVOKE_AFTER_MS = 60_000;

export const pageExporting: ExportServices = {
  fetchImage: (work, image) => fetchJobFile(work.job_id, image, workAddress(work)),
  saveToFolder: saveWorkFile,
  download: (name, blob) => downloadBlob(blob, name, REVOKE_AFTER_MS),
  isDesktop: isDesktopClient,
  now: () => new Date(),
};

export async function exportRetouchImage(work: RetouchWork, image: string, size: ImageSize | null, services: ExportServices = pageExporting): Promise<ExportResult> {
  const blob = await services.fetchImage(work, image);
  const at = services.now();
  if (services.isDesktop()) {
    const folder = worksFolderName(work.job_id);
    const name = exportFileName(at, size, true);
    if (await services.saveToFolder(folder, name, blob)) return { name, folder };
  }
  const name = exportFileName(at, size);
  services.download(name, blob);
  return { name };
}
