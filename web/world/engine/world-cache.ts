// Downloads of world files through the persistent world cache: a hit returns
// the stored bytes, a miss fetches (with progress and retries) and stores the
// file, keeping the newest 8 files.

export const WORLD_CACHE = 'lm-world-v1';
export const CACHE_FILES = 8;
const ATTEMPTS = 3;
const RETRY_STEP_MS = 1500;

export type FetchPriority = 'high' | 'low';

export interface DownloadOptions {
  signal?: AbortSignal;
  priority: FetchPriority;
  onProgress?: (fraction: number) => void;
}

export interface DownloadServices {
  fetch: typeof fetch;
  /** Cache Storage, when the platform has one. */
  caches?: CacheStorage;
  /** Page location the URLs are resolved against. */
  base: string;
  sleep: (ms: number, signal?: AbortSignal) => Promise<void>;
}

/** A non-OK answer: passed on at once, never retried. */
export class DownloadStatusError extends Error {
  constructor(readonly status: number) {
    super(`下载世界文件失败（${status}）`);
  }
}

export function abortError(): Error {
  return new DOMException('aborted', 'AbortError');
}

/** Origin plus path, so a signed URL whose query changes still hits; the raw text when unparsable. */
export function cacheKey(url: string, base: string): string {
  try {
    const u = new URL(url, base);
    return u.origin + u.pathname;
  } catch {
    return url;
  }
}

export function browserServices(): DownloadServices {
  return {
    fetch: (...args) => fetch(...args),
    caches: typeof caches === 'undefined' ? undefined : caches,
    base: location.href,
    sleep: (ms, signal) =>
      new Promise((resolve) => {
        const timer = setTimeout(done, ms);
        function done() {
          clearTimeout(timer);
          signal?.removeEventListener('abort', done);
          resolve();
        }
        signal?.addEventListener('abort', done, { once: true });
      }),
  };
}

async function openCache(services: DownloadServices): Promise<Cache | undefined> {
  try {
    return await services.caches?.open(WORLD_CACHE);
  } catch {
    return undefined;
  }
}

/** Whether the world cache holds the file; any cache error is a miss. */
export async function isCached(url: string, services: DownloadServices): Promise<boolean> {
  if (url.startsWith('blob:')) return false;
  try {
    const cache = await openCache(services);
    return (await cache?.match(cacheKey(url, services.base))) !== undefined;
  } catch {
    return false;
  }
}

async function readCached(cache: Cache | undefined, key: string): Promise<Uint8Array | undefined> {
  try {
    const hit = await cache?.match(key);
    return hit ? new Uint8Array(await hit.arrayBuffer()) : undefined;
  } catch {
    return undefined;
  }
}

/**
 * Stores the file and then trims the cache to its newest entries. Trimming
 * waits for this write: keys listed while writes are still in flight would
 * miss them, and the cap would break when they land.
 */
function store(cache: Cache, key: string, bytes: Uint8Array): void {
  const response = new Response(bytes as BodyInit, { headers: { 'Content-Type': 'application/octet-stream' } });
  cache
    .put(key, response)
    .then(() => cache.keys())
    .then((keys) => Promise.all(keys.slice(0, Math.max(0, keys.length - CACHE_FILES)).map((k) => cache.delete(k))))
    .catch(() => undefined);
}

async function fetchOnce(url: string, options: DownloadOptions, services: DownloadServices): Promise<Uint8Array> {
  const init = { signal: options.signal, priority: options.priority } as RequestInit;
  const response = await services.fetch(url, init);
  if (!response.ok) throw new DownloadStatusError(response.status);
  const length = Number(response.headers.get('Content-Length'));
  if (!response.body || !(length > 0)) {
    const whole = new Uint8Array(await response.arrayBuffer());
    options.onProgress?.(1);
    return whole;
  }
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    received += value.byteLength;
    options.onProgress?.(Math.min(1, received / length));
  }
  const joined = new Uint8Array(received);
  let at = 0;
  for (const chunk of chunks) {
    joined.set(chunk, at);
    at += chunk.byteLength;
  }
  return joined;
}

async function fetchWithRetries(url: string, options: DownloadOptions, services: DownloadServices): Promise<Uint8Array> {
  for (let attempt = 1; ; attempt++) {
    try {
      return await fetchOnce(url, options, services);
    } catch (error) {
      if (error instanceof DownloadStatusError || options.signal?.aborted || attempt >= ATTEMPTS) throw error;
      await services.sleep(RETRY_STEP_MS * attempt, options.signal);
      if (options.signal?.aborted) throw abortError();
    }
  }
}

/** The file's bytes, from the world cache when stored there, else downloaded and stored. */
export async function downloadCached(url: string, options: DownloadOptions, services: DownloadServices): Promise<Uint8Array> {
  if (url.startsWith('blob:')) return fetchWithRetries(url, options, services);
  const key = cacheKey(url, services.base);
  const cache = await openCache(services);
  const hit = await readCached(cache, key);
  if (hit) {
    options.onProgress?.(1);
    return hit;
  }
  const bytes = await fetchWithRetries(url, options, services);
  if (cache) store(cache, key, bytes);
  return bytes;
}

/** Warms the world cache with the files one after another; failures are ignored. */
export async function prefetchFiles(urls: readonly (string | null | undefined)[], signal: AbortSignal | undefined, services: DownloadServices): Promise<void> {
  for (const url of urls) {
    if (signal?.aborted) return;
    if (!url) continue;
    await downloadCached(url, { signal, priority: 'low' }, services).catch(() => undefined);
  }
}
