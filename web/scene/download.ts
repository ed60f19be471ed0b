// The one download routine for result files: shared transfers per key, the
// parallel path for cross-origin HTTPS links, then the resumable path.
import { ServiceError, abortError, signalReason } from '../service/errors';
import { combineSignals } from '../service/signals';
import { canUseParallel, downloadInParallel } from './parallel';
import { downloadResumable } from './resumable';
import { LinkSource, ProgressReporter, type TransferContext } from './transfer-support';
import { DEFAULT_TIMINGS, type DownloadOptions, type DownloadProgress, type DownloadTimings, type ProgressListener } from './types';

/** One shared transfer. */
export interface DownloadEntry {
  promise: Promise<Blob>;
  controller: AbortController;
  listeners: Set<ProgressListener>;
  progress: DownloadProgress;
  users: number;
  done: boolean;
}

const entries = new Map<string, DownloadEntry>();

async function transfer(url: string, options: DownloadOptions, timings: DownloadTimings, entry: DownloadEntry): Promise<Blob> {
  const limit = combineSignals([entry.controller.signal], timings.totalMs);
  const ctx: TransferContext = {
    signal: limit.signal,
    timings,
    link: new LinkSource(url, options.refreshUrl),
    acceptContainer: true,
    report: new ProgressReporter((progress) => {
      entry.progress = progress;
      for (const listener of entry.listeners) listener(progress);
    }, timings.progressMs),
  };
  try {
    if (canUseParallel(url)) {
      const blob = await downloadInParallel(ctx);
      if (blob) return blob;
    }
    return await downloadResumable(ctx);
  } catch (error) {
    if (limit.timedOut) throw new ServiceError('场景下载已持续 10 分钟，请检查网络后重试。');
    if (entry.controller.signal.aborted) throw signalReason(entry.controller.signal);
    throw error;
  } finally {
    limit.dispose();
  }
}

function startEntry(key: string, url: string, options: DownloadOptions): DownloadEntry {
  const timings = { ...DEFAULT_TIMINGS, ...options.timings };
  const entry: DownloadEntry = {
    promise: Promise.resolve(new Blob()),
    controller: new AbortController(),
    listeners: new Set(),
    progress: { received: 0, total: 0, retry: 0, lossless: false },
    users: 0,
    done: false,
  };
  const drop = () => {
    if (entries.get(key) === entry) entries.delete(key);
  };
  entry.promise = transfer(url, options, timings, entry).then(
    (blob) => {
      entry.done = true;
      setTimeout(drop, timings.keepMs);
      return blob;
    },
    (error: unknown) => {
      entry.done = true;
      drop();
      throw error;
    },
  );
  entry.promise.catch(() => undefined);
  entries.set(key, entry);
  return entry;
}

/**
 * Downloads a result file. Callers with the same key share one transfer;
 * cancelling a caller's signal detaches only that caller.
 */
export function downloadScene(url: string, options: DownloadOptions = {}): Promise<Blob> {
  if (!url) return Promise.reject(new ServiceError('找不到作品文件，请从作品库重新打开。'));
  const { signal, onProgress } = options;
  if (signal?.aborted) return Promise.reject(signalReason(signal));
  const key = options.key ?? url;
  let entry = entries.get(key);
  if (entry && options.restart && !entry.done) {
    entry.controller.abort(abortError('已重新连接下载'));
    entries.delete(key);
    entry = undefined;
  }
  if (!entry || entry.controller.signal.aborted) entry = startEntry(key, url, options);
  const shared = entry;
  shared.users++;
  if (onProgress) {
    shared.listeners.add(onProgress);
    onProgress(shared.progress);
  }
  return new Promise<Blob>((resolve, reject) => {
    let attached = true;
    const detach = () => {
      if (!attached) return;
      attached = false;
      signal?.removeEventListener('abort', onAbort);
      if (onProgress) shared.listeners.delete(onProgress);
      shared.users--;
    };
    const onAbort = () => {
      detach();
      if (shared.users === 0 && !shared.done) shared.controller.abort(abortError('下载已取消'));
      reject(signalReason(signal!));
    };
    signal?.addEventListener('abort', onAbort, { once: true });
    shared.promise.then(
      (blob) => {
        detach();
        resolve(blob);
      },
      (error: unknown) => {
        detach();
        reject(error);
      },
    );
  });
}
