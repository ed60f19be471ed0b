// Shared shapes of scene downloads.

/** Progress of one result-file download, as reported to listeners. */
export interface DownloadProgress {
  received: number;
  /** Expected total bytes, 0 while unknown. */
  total: number;
  /** Attempt number of the resumable path (0 on the first and on the parallel path). */
  retry: number;
  /** True while the file being received is the compressed scene container. */
  lossless: boolean;
  /** `unpack` while unpacking a container; `download` in the last report of a plain file. */
  phase?: 'unpack' | 'download';
}

export type ProgressListener = (progress: DownloadProgress) => void;

/** Time constants of a transfer; tests may shorten them. */
export interface DownloadTimings {
  /** No-progress watchdog of every request. */
  stallMs: number;
  /** Limit of the whole transfer. */
  totalMs: number;
  /** Base pause between tries of a parallel request. */
  rangeRetryMs: number;
  /** Base pause between attempts of the resumable path. */
  attemptRetryMs: number;
  /** Minimum spacing of progress reports. */
  progressMs: number;
  /** How long a finished transfer stays shared. */
  keepMs: number;
}

export const DEFAULT_TIMINGS: DownloadTimings = {
  stallMs: 45_000,
  totalMs: 600_000,
  rangeRetryMs: 700,
  attemptRetryMs: 900,
  progressMs: 120,
  keepMs: 15_000,
};

export interface DownloadOptions {
  /** Cancelling detaches only this caller. */
  signal?: AbortSignal;
  onProgress?: ProgressListener;
  /** Sharing key; the URL when absent. */
  key?: string;
  /** Abort a running shared transfer for the key and start anew. */
  restart?: boolean;
  /** Returns a fresh URL for the same file, or nothing when none can be had. */
  refreshUrl?: () => Promise<string | null | undefined>;
  timings?: Partial<DownloadTimings>;
}

export const CONTAINER_TYPE = 'application/vnd.lumora.splat+gzip';
