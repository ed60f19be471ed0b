// Job submission, status polling and the files of a work.
import { currentServiceAddress, followCloudFamily, normalizeServiceAddress, serviceUrl } from './address';
import {
  type FileUrlMap,
  isFreshFileUrl,
  jobCredentials,
  jobForCall,
  jobTokenHeaders,
  rememberCall,
  rememberJobFiles,
} from './credentials';
import { ServiceError, signalReason } from './errors';
import { serviceRequest } from './request';
import { sleep } from './signals';
import { checkGenerateAnswer } from './task-answers';
import { uploadWithProgress, type UploadProgressListener } from './upload';

export const UPLOAD_LIMIT_BYTES = 20 * 1024 * 1024;

export interface GenerateAnswer {
  job_id: string;
  job_token?: string;
  file_urls?: FileUrlMap;
  call_id: string;
  [field: string]: unknown;
}

export interface StatusAnswer {
  status: string;
  stage?: string;
  message?: string;
  job_id?: string;
  job_token?: string;
  file_urls?: FileUrlMap;
  ply_file?: string;
  viewer_file?: string;
  mobile_viewer_file?: string;
  mp4_file?: string;
  [field: string]: unknown;
}

const segment = encodeURIComponent;

/** Uploads a photo with POST `/generate` and remembers the work's credentials. */
export async function submitPhoto(
  photo: Blob,
  renderVideo: boolean,
  enhance: boolean,
  address: string = currentServiceAddress(),
  onProgress?: UploadProgressListener,
  signal?: AbortSignal,
): Promise<GenerateAnswer> {
  if (photo.size > UPLOAD_LIMIT_BYTES) throw new ServiceError('请选择 20MB 以内的照片。', { transient: false });
  const form = new FormData();
  form.append('image', photo, (photo as File).name ?? 'original.jpg');
  form.append('render_video', String(renderVideo));
  form.append('enhance', String(enhance));
  const answer = checkGenerateAnswer<GenerateAnswer>(
    onProgress
      ? await uploadWithProgress<unknown>(serviceUrl(address, '/generate'), form, photo.size, onProgress, signal)
      : await serviceRequest<unknown>('/generate', { method: 'POST', body: form, signal }, address, 120_000),
  );
  rememberJobFiles(answer.job_id, answer.job_token, answer.file_urls);
  rememberCall(answer.call_id, answer.job_id);
  return answer;
}

/** One status poll; never retried here, the caller decides. */
export async function fetchStatus(callId: string, address: string = currentServiceAddress(), signal?: AbortSignal): Promise<StatusAnswer> {
  const jobId = jobForCall(callId);
  const answer = await serviceRequest<StatusAnswer>(
    `/status/${segment(callId)}`,
    { headers: jobTokenHeaders(jobId), signal },
    address,
    30_000,
    false,
  );
  if (answer.status !== 'done') return answer;
  const doneJob = answer.job_id ?? jobId;
  rememberJobFiles(doneJob, null, answer.file_urls);
  return { ...answer, job_token: jobCredentials(doneJob).token };
}

/** Asks the service for the current (signed) URLs of a work's files. */
export async function refreshFileUrls(jobId: string, address: string = currentServiceAddress(), signal?: AbortSignal): Promise<FileUrlMap> {
  const answer = await serviceRequest<{ file_urls?: FileUrlMap }>(`/files/${segment(jobId)}`, { headers: jobTokenHeaders(jobId), signal }, address, 30_000);
  rememberJobFiles(jobId, null, answer.file_urls);
  return answer.file_urls ?? {};
}

/** The download URL of a work's file: the stored one, else the plain `/file/` path. */
export function fileUrl(jobId: string, name: string, address: string = currentServiceAddress()): string {
  if (!address) return '';
  const base = normalizeServiceAddress(address);
  const stored = jobCredentials(jobId).files[name];
  if (!stored) return `${base}/file/${segment(jobId)}/${segment(name)}`;
  const url = new URL(stored, `${base}/`);
  return followCloudFamily(url.origin) + url.pathname + url.search;
}

const SYNC_LIMIT_MS = 90_000;

/** Refreshes a work's file URLs when the stored one is missing or about to expire. */
export async function ensureFreshFileUrl(jobId: string, name: string, address: string = currentServiceAddress(), signal?: AbortSignal, force = false): Promise<void> {
  const { token, files } = jobCredentials(jobId);
  if (!token) return;
  if (!force && files[name] && isFreshFileUrl(files[name])) return;
  const began = Date.now();
  for (let i = 0; ; i++) {
    if (signal?.aborted) throw signalReason(signal);
    const urls = await refreshFileUrls(jobId, address, signal);
    if (urls[name]) return;
    if (Date.now() - began > SYNC_LIMIT_MS) throw new ServiceError('云端结果文件仍在同步，请稍后从作品库重新打开。', { transient: false });
    await sleep(Math.min(5_000, 1_000 * (i + 1)), signal);
  }
}
