// A work's result file from the service, downloaded through the resumable
// scene download with the work's signed links kept fresh.
import { currentServiceAddress, normalizeServiceAddress } from '../service/address';
import { ensureFreshFileUrl, fileUrl } from '../service/jobs';
import { downloadScene } from './download';
import type { DownloadProgress } from './types';

export interface FetchJobFileOptions {
  signal?: AbortSignal;
  onProgress?: (progress: DownloadProgress) => void;
  restart?: boolean;
}

/** Downloads a work's result file with fresh links and renewal on expiry. */
export async function fetchJobFile(jobId: string, name: string, address: string = currentServiceAddress(), options: FetchJobFileOptions = {}): Promise<Blob> {
  await ensureFreshFileUrl(jobId, name, address, options.signal);
  const key = `${normalizeServiceAddress(address)}::${jobId}::${name}`;
  return downloadScene(fileUrl(jobId, name, address), {
    ...options,
    key,
    refreshUrl: async () => {
      await ensureFreshFileUrl(jobId, name, address, options.signal, true);
      return fileUrl(jobId, name, address);
    },
  });
}
