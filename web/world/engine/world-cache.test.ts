import { describe, expect, it } from 'vitest';
import { cacheKey, downloadCached, prefetchFiles, type DownloadServices } from './world-cache';

/** Cache Storage in memory, in stored order; each write lands only when `land` lets it. */
class MemoryCache {
  readonly entries = new Map<string, Uint8Array>();
  readonly pending: (() => void)[] = [];
  holdWrites = false;

  async match(key: string) {
    const bytes = this.entries.get(key);
    return bytes ? new Response(bytes as BodyInit) : undefined;
  }
  async put(key: string, response: Response) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (this.holdWrites) await new Promise<void>((resolve) => this.pending.push(resolve));
    this.entries.delete(key);
    this.entries.set(key, bytes);
  }
  async keys() {
    return [...this.entries.keys()];
  }
  async delete(key: string) {
    return this.entries.delete(key);
  }
  landAll() {
    this.pending.splice(0).forEach((land) => land());
  }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function services(cache: MemoryCache | 'refused' | undefined, answers: ((url: string) => Response | Error)[] = []) {
  const fetched: string[] = [];
  const slept: number[] = [];
  const s: DownloadServices = {
    base: 'https://site.test/world/',
    caches:
      cache === undefined
        ? undefined
        : ({ open: async () => (cache === 'refused' ? Promise.reject(new Error('SecurityError')) : cache) } as unknown as CacheStorage),
    fetch: (async (url: string) => {
      fetched.push(url);
      const answer = (answers.shift() ?? ((u: string) => new Response(new TextEncoder().encode(u))))(url);
      if (answer instanceof Error) throw answer;
      return answer;
    }) as typeof fetch,
    sleep: async (ms) => void slept.push(ms),
  };
  return { s, fetched, slept };
}

const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

describe('world cache', () => {
  it.each([
    ['https://a.test/x/f.spz?sig=1#top', 'https://a.test/x/f.spz'],
    ['f.spz?sig=2', 'https://site.test/world/f.spz'],
    ['http://[bad', 'http://[bad'],
  ])('keys %s as %s', (url, key) => {
    expect(cacheKey(url, 'https://site.test/world/')).toBe(key);
  });

  it('keeps the newest 8 files when writes are still in flight while others finish', async () => {
    const cache = new MemoryCache();
    cache.holdWrites = true;
    const { s } = services(cache);
    const urls = Array.from({ length: 9 }, (_, i) => `https://a.test/f${i}.spz`);
    await Promise.all(urls.map((u) => downloadCached(u, { priority: 'low' }, s)));
    await settle();
    cache.landAll();
    for (let i = 0; i < 5; i++) await settle();
    expect([...cache.entries.keys()]).toEqual(urls.slice(1));
  });

  it('evicts the first stored file when a ninth arrives, and reading does not renew', async () => {
    const cache = new MemoryCache();
    const { s } = services(cache);
    for (let i = 0; i < 8; i++) await downloadCached(`https://a.test/f${i}.spz`, { priority: 'low' }, s);
    await settle();
    await downloadCached('https://a.test/f0.spz', { priority: 'low' }, s);
    await downloadCached('https://a.test/f8.spz', { priority: 'low' }, s);
    for (let i = 0; i < 5; i++) await settle();
    expect(cache.entries.has('https://a.test/f0.spz')).toBe(false);
    expect(cache.entries.size).toBe(8);
  });

  it('hits the cache when only the query of a signed URL changed, and reports progress 1', async () => {
    const cache = new MemoryCache();
    const { s, fetched } = services(cache);
    await downloadCached('https://a.test/f.spz?sig=1', { priority: 'high' }, s);
    await settle();
    const progress: number[] = [];
    const bytes = await downloadCached('https://a.test/f.spz?sig=2', { priority: 'high', onProgress: (p) => progress.push(p) }, s);
    expect(text(bytes)).toBe('https://a.test/f.spz?sig=1');
    expect(fetched).toHaveLength(1);
    expect(progress).toEqual([1]);
  });

  it('fails at once on an HTTP error status', async () => {
    const { s, fetched, slept } = services(new MemoryCache(), [() => new Response('', { status: 404 })]);
    await expect(downloadCached('https://a.test/f.spz', { priority: 'high' }, s)).rejects.toThrow('下载世界文件失败（404）');
    expect([fetched.length, slept]).toEqual([1, []]);
  });

  it.each([
    ['recovers on the third attempt', 2, 'ok', [1500, 3000]],
    ['passes on the third failure', 3, 'failed', [1500, 3000]],
  ])('retries a dropped connection: %s', async (_name, drops, outcome, waits) => {
    const answers = Array.from({ length: drops }, () => () => new TypeError('network'));
    const { s, fetched, slept } = services(undefined, answers);
    const result = await downloadCached('https://a.test/f.spz', { priority: 'high' }, s).then(
      () => 'ok',
      () => 'failed',
    );
    expect([result, fetched.length, slept]).toEqual([outcome, 3, waits]);
  });

  it('stops retrying once aborted during the wait', async () => {
    const controller = new AbortController();
    const { s, fetched } = services(undefined, [() => new TypeError('network')]);
    s.sleep = async () => controller.abort();
    await expect(downloadCached('https://a.test/f.spz', { priority: 'high', signal: controller.signal }, s)).rejects.toThrow(
      'aborted',
    );
    expect(fetched).toHaveLength(1);
  });

  it('streams with a Content-Length and reports the fraction after each chunk', async () => {
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        c.enqueue(new Uint8Array(3));
        c.enqueue(new Uint8Array(1));
        c.close();
      },
    });
    const { s } = services(undefined, [() => new Response(body, { headers: { 'Content-Length': '4' } })]);
    const progress: number[] = [];
    const bytes = await downloadCached('https://a.test/f.spz', { priority: 'high', onProgress: (p) => progress.push(p) }, s);
    expect([bytes.byteLength, progress]).toEqual([4, [0.75, 1]]);
  });

  it.each([
    ['a refused cache', 'refused' as const],
    ['a full cache', 'full' as const],
    ['no Cache Storage', undefined],
  ])('fetches every time with %s', async (_name, kind) => {
    const cache: MemoryCache | 'refused' | undefined = kind === 'full' ? new MemoryCache() : kind;
    if (cache instanceof MemoryCache) cache.put = () => Promise.reject(new DOMException('full', 'QuotaExceededError'));
    const { s, fetched } = services(cache);
    await downloadCached('https://a.test/f.spz', { priority: 'high' }, s);
    await downloadCached('https://a.test/f.spz', { priority: 'high' }, s);
    expect(fetched).toHaveLength(2);
  });

  it('never stores blob URLs', async () => {
    const cache = new MemoryCache();
    const { s } = services(cache);
    await downloadCached('blob:https://site.test/1', { priority: 'high' }, s);
    await settle();
    expect(cache.entries.size).toBe(0);
  });

  it('prefetches one file after another, skipping empty entries and ignoring failures', async () => {
    const cache = new MemoryCache();
    const { s, fetched } = services(cache, [() => new Response('', { status: 500 })]);
    await prefetchFiles(['https://a.test/bad.spz', '', null, 'https://a.test/good.spz'], undefined, s);
    await settle();
    expect(fetched).toEqual(['https://a.test/bad.spz', 'https://a.test/good.spz']);
    expect([...cache.entries.keys()]).toEqual(['https://a.test/good.spz']);
  });
});
