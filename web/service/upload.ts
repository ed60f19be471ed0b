// Photo upload with progress events and the two upload watchdogs.
import { MESSAGE_TIMEOUT, ServiceError, serviceErrorFromText, signalReason } from './errors';

export interface UploadProgress {
  sent: number;
  total: number;
  bytesPerSecond: number;
}

export type UploadProgressListener = (progress: UploadProgress) => void;

const STALL_MS = 60_000;
const ANSWER_MS = 120_000;

/** Posts a form with XHR; resolves with the parsed JSON answer. */
export function uploadWithProgress<T>(url: string, form: FormData, size: number, onProgress: UploadProgressListener, signal?: AbortSignal): Promise<T> {
  if (signal?.aborted) return Promise.reject(signalReason(signal));
  return new Promise<T>((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    const started = performance.now();
    let timer: ReturnType<typeof setTimeout> | undefined;
    let settled = false;

    const finish = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
      outcome();
    };
    const failWith = (error: unknown) => finish(() => reject(error));
    const watch = (ms: number, message: string) => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        failWith(new ServiceError(message, { transient: true }));
        xhr.abort();
      }, ms);
    };
    const onAbort = () => {
      failWith(signalReason(signal!));
      xhr.abort();
    };
    const lost = () => failWith(new ServiceError('上传连接中断，请检查网络后重新提交。', { transient: true }));

    xhr.upload.onprogress = (event) => {
      if (settled) return;
      watch(STALL_MS, '上传长时间没有进展，请检查网络后重试。');
      const seconds = Math.max(0.001, (performance.now() - started) / 1000);
      onProgress({ sent: event.loaded, total: event.lengthComputable ? event.total : size, bytesPerSecond: event.loaded / seconds });
    };
    xhr.upload.onload = () => {
      if (!settled) watch(ANSWER_MS, MESSAGE_TIMEOUT);
    };
    xhr.onerror = lost;
    xhr.onabort = lost;
    xhr.onload = () => {
      if (xhr.status === 0) return lost();
      if (xhr.status < 200 || xhr.status > 299) return failWith(serviceErrorFromText(xhr.status, xhr.responseText));
      try {
        const body = JSON.parse(xhr.responseText) as T;
        finish(() => resolve(body));
      } catch (error) {
        failWith(new ServiceError('后端返回了无效响应，请确认填写的是 API 网关地址。', { transient: false, cause: error }));
      }
    };
    signal?.addEventListener('abort', onAbort, { once: true });
    xhr.open('POST', url);
    xhr.send(form);
    watch(STALL_MS, '上传长时间没有进展，请检查网络后重试。');
  });
}
