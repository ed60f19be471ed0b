// Pieces shared by both download paths: request headers, the no-progress
// watchdog, shared link renewal and throttled progress reports.
import { ServiceError, timeoutError } from '../service/errors';
import { CONTAINER_TYPE, type DownloadProgress, type DownloadTimings } from './types';

export const MESSAGE_RENEWAL_FAILED = '作品访问凭证已失效，请从作品库重新打开。';

/** A failure of one request or attempt, tagged with how a path may react. */
export class TransferFailure extends Error {
  constructor(
    message: string,
    readonly retryable: boolean,
    readonly reset = false,
    /** Retry at once, without the pause between attempts. */
    readonly immediate = false,
  ) {
    super(message);
    this.name = 'TransferFailure';
  }
}

/** What every request of one transfer shares. */
export interface TransferContext {
  /** The entry's cancellation joined with the whole-transfer limit. */
  signal: AbortSignal;
  timings: DownloadTimings;
  link: LinkSource;
  report: ProgressReporter;
  /** Whether requests may ask for the compressed container. */
  acceptContainer: boolean;
}

export function mainContentType(header: string | null): string {
  const main = (header ?? '').split(';')[0].trim().toLowerCase();
  return main || 'application/octet-stream';
}

export function isSceneRefusal(type: string): boolean {
  return type === 'text/html' || type === 'application/json';
}

function canDecompressGzip(): boolean {
  try {
    return typeof DecompressionStream === 'function' && Boolean(new DecompressionStream('gzip'));
  } catch {
    return false;
  }
}

export function requestHeaders(url: string, acceptContainer: boolean, range?: string): Record<string, string> {
  const headers: Record<string, string> = {};
  if (acceptContainer && wantsContainer(url)) headers.Accept = `${CONTAINER_TYPE}, application/octet-stream`;
  if (range) headers.Range = range;
  return headers;
}

function wantsContainer(url: string): boolean {
  try {
    const parsed = new URL(url);
    return (parsed.protocol === 'http:' || parsed.protocol === 'https:') && parsed.pathname.endsWith('.splat') && canDecompressGzip();
  } catch {
    return false;
  }
}

/** Aborts a request when no chunk arrived for a while. */
export class Watchdog {
  private readonly controller = new AbortController();
  private timer: ReturnType<typeof setTimeout> | undefined;
  fired = false;

  constructor(private readonly ms: number) {
    this.kick();
  }

  get signal(): AbortSignal {
    return this.controller.signal;
  }

  kick(): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.fired = true;
      this.controller.abort(timeoutError('下载没有进展'));
    }, this.ms);
  }

  dispose(): void {
    clearTimeout(this.timer);
  }
}

/** The file's current URL; renewals are shared by all concurrent requests. */
export class LinkSource {
  version = 0;
  private renewing: Promise<void> | null = null;

  constructor(
    public url: string,
    private readonly refreshUrl?: () => Promise<string | null | undefined>,
  ) {}

  get canRenew(): boolean {
    return Boolean(this.refreshUrl);
  }

  /** Renews the URL unless another request already did since `seenVersion`. */
  async renew(seenVersion: number): Promise<void> {
    if (this.version !== seenVersion) return;
    this.renewing ??= this.fetchFresh().finally(() => {
      this.renewing = null;
    });
    await this.renewing;
  }

  private async fetchFresh(): Promise<void> {
    const fresh = this.refreshUrl ? await this.refreshUrl() : null;
    if (!fresh) throw new ServiceError(MESSAGE_RENEWAL_FAILED);
    this.url = fresh;
    this.version++;
  }
}

/** Sends progress to the entry, at most once per interval unless forced. */
export class ProgressReporter {
  private last = -Infinity;

  constructor(
    private readonly emit: (progress: DownloadProgress) => void,
    private readonly intervalMs: number,
  ) {}

  report(progress: DownloadProgress, force = false): void {
    const now = performance.now();
    if (!force && now - this.last < this.intervalMs) return;
    this.last = now;
    this.emit(progress);
  }
}

/** The parts of an answer the checks read; a fetch `Response` is one. */
export interface ResponseHead {
  status: number;
  headers: Pick<Headers, 'get' | 'has'>;
}

export function isContentEncoded(response: ResponseHead): boolean {
  const encoding = (response.headers.get('Content-Encoding') ?? '').trim().toLowerCase();
  return encoding !== '' && encoding !== 'identity';
}

/** Reads a body chunk by chunk, feeding the watchdog; stops early when `onChunk` says so. */
export async function readChunks(
  body: ReadableStream<Uint8Array>,
  watchdog: Watchdog,
  onChunk: (chunk: Uint8Array) => boolean | void,
): Promise<void> {
  const reader = body.getReader();
  let finished = false;
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) {
        finished = true;
        return;
      }
      watchdog.kick();
      if (onChunk(value) === false) return;
    }
  } finally {
    if (!finished) reader.cancel().catch(() => undefined);
  }
}
