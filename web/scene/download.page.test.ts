// Scene downloads in Chromium through the fault-injecting proxy in front of a
// real file server: parallel ranges, fallback, resume rules, renewals, sharing.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { sequence, startFaultProxy, type Fault, type FaultProxy } from '../testing/fault-proxy';
import { openHarnessPage, type HarnessPage } from '../testing/service-page';
import { startServiceTestServer, type ServiceTestServer } from '../testing/service-test-server';
import { patternBytes } from './test-fixtures';

const MiB = 1024 * 1024;
const FILES = {
  small: patternBytes(3_000_000, 1),
  large: patternBytes(9 * MiB, 2),
  medium: patternBytes(1_500_000, 3),
  huge: patternBytes(17 * MiB, 4), // big enough for the browser to keep its tail
};
const sha = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');

let harness: HarnessPage;
let upstream: ServiceTestServer;
let secure: FaultProxy;
let plain: FaultProxy;

interface Outcome {
  hash?: string;
  size?: number;
  error?: { name: string; message: string };
  renewals: number;
}

type Received = Window & { received?: number };

// A busy machine can hold a healthy answer back for seconds: only the tests
// of stalls shorten the watchdog, so no other test sees a retry it did not plan.
const NO_STALL_MS = 60_000;
const STALL_MS = 3_000;

/**
 * Runs one download in the page; `renewable` adds a refreshUrl that appends ?v=n.
 * The page keeps the byte count of its last progress report in `window.received`.
 */
function download(url: string, options: { renewable?: boolean; fast?: boolean; stallMs?: number } = {}): Promise<Outcome> {
  return harness.page.evaluate(
    async ({ url, renewable, fast, stallMs }) => {
      let renewals = 0;
      const { downloadScene } = window.lumora.scene;
      const page = window as Received;
      page.received = 0;
      try {
        const blob = await downloadScene(url, {
          key: `${url}#${Math.random()}`,
          refreshUrl: renewable ? async () => `${url}?v=${++renewals}` : undefined,
          timings: fast ? { attemptRetryMs: 10, rangeRetryMs: 10, stallMs, progressMs: 0 } : undefined,
          onProgress: ({ received }) => {
            page.received = received;
          },
        });
        const digest = await crypto.subtle.digest('SHA-256', await blob.arrayBuffer());
        const hash = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
        return { hash, size: blob.size, renewals };
      } catch (error) {
        const { name, message } = error as Error;
        return { error: { name, message }, renewals };
      }
    },
    { url, renewable: options.renewable ?? false, fast: options.fast ?? true, stallMs: options.stallMs ?? NO_STALL_MS },
  );
}

/**
 * Drops the connection after `bytes` body bytes once the page has received
 * them, so the next attempt knows exactly how much it holds (`offset`: bytes
 * the page had before this answer).
 */
function drop(bytes: number, offset = 0): Fault {
  const reached = offset + bytes;
  return {
    cutAt: bytes,
    beforeCut: async () => {
      await harness.page.waitForFunction((n) => ((window as Received).received ?? 0) >= n, reached, { polling: 20, timeout: 0 });
    },
  };
}

beforeAll(async () => {
  upstream = await startServiceTestServer();
  upstream.addFile('/file/job/small.bin', FILES.small);
  upstream.addFile('/file/job/large.bin', FILES.large);
  upstream.addFile('/file/job/medium.bin', FILES.medium);
  upstream.addFile('/file/job/huge.bin', FILES.huge);
  secure = await startFaultProxy({ upstream: upstream.url, https: true });
  plain = await startFaultProxy({ upstream: upstream.url });
  harness = await openHarnessPage();
});

afterAll(async () => {
  await harness?.close();
  await Promise.all([secure?.close(), plain?.close(), upstream?.close()]);
});

beforeEach(() => {
  secure.setPlan(undefined);
  plain.setPlan(undefined);
});

describe('parallel path on cross-origin HTTPS', () => {
  it('fetches a 3 MB file in one request', async () => {
    const outcome = await download(`${secure.url}/file/job/small.bin`);
    expect(outcome).toMatchObject({ hash: sha(FILES.small) });
    expect(secure.log.map((r) => r.range)).toEqual([undefined]);
  });

  it('fetches a 9 MiB file as the first 2 MiB plus four ranged pieces', async () => {
    const outcome = await download(`${secure.url}/file/job/large.bin`);
    expect(outcome).toMatchObject({ hash: sha(FILES.large) });
    const ranges = secure.log.map((r) => r.range);
    expect(ranges[0]).toBeUndefined();
    expect(ranges.slice(1).sort()).toEqual(
      ['bytes=2097152-4194303', 'bytes=4194304-6291455', 'bytes=6291456-8388607', 'bytes=8388608-9437183'].sort(),
    );
  });

  it('falls back to one streaming request when ranges are answered with 200', async () => {
    secure.setPlan((request) => (request.range ? { ignoreRange: true } : undefined));
    const outcome = await download(`${secure.url}/file/job/large.bin`);
    expect(outcome).toMatchObject({ hash: sha(FILES.large) });
    const last = secure.log[secure.log.length - 1];
    expect(last.range).toBeUndefined();
    expect(secure.log.filter((r) => !r.range).length).toBe(2);
  });

  it('falls back to one streaming request when a piece comes from another version of the file', async () => {
    const other = patternBytes(2 * MiB, 9);
    secure.setPlan((request) =>
      request.range === 'bytes=4194304-6291455' ? { body: other, contentType: 'application/octet-stream', etag: '"replaced"' } : undefined,
    );
    const outcome = await download(`${secure.url}/file/job/large.bin`);
    expect(outcome).toMatchObject({ hash: sha(FILES.large) });
    expect(secure.log[secure.log.length - 1].range).toBeUndefined();
  });

  it('renews an expired link once for all concurrent pieces', async () => {
    secure.setPlan((request) => (request.range && !request.path.includes('?v=') ? { status: 403 } : undefined));
    const outcome = await download(`${secure.url}/file/job/large.bin`, { renewable: true });
    expect(outcome).toMatchObject({ hash: sha(FILES.large) });
    expect(outcome.renewals).toBe(1);
  });
});

describe('resumable path', () => {
  const url = () => `${plain.url}/file/job/small.bin`;
  const cut = Math.round(FILES.small.length * 0.6);

  it.each<[string, Fault, boolean]>([
    ['a strong ETag resumes with Range', drop(cut), true],
    ['a weak ETag starts again at 0', { ...drop(cut), etag: 'W/"weak"' }, false],
    ['a gzip-encoded body starts again at 0', { cutAt: 400_000, gzip: true }, false],
  ])('after a drop at 60 %%, %s', async (_name, fault, resumes) => {
    plain.setPlan(sequence([fault]));
    const outcome = await download(url());
    expect(outcome).toMatchObject({ hash: sha(FILES.small) });
    expect(plain.log.map((r) => r.range)).toEqual([undefined, resumes ? `bytes=${cut}-` : undefined]);
  });

  it('restarts from 0 when the resumed answer has another ETag', async () => {
    plain.setPlan(sequence([drop(cut), { etag: '"changed"' }]));
    const outcome = await download(url());
    expect(outcome).toMatchObject({ hash: sha(FILES.small) });
    expect(plain.log.map((r) => r.range === undefined)).toEqual([true, false, true]);
  });

  it('starts again at 0 when a resumed answer runs past its range', async () => {
    plain.setPlan(sequence([drop(cut), { longBy: 10 }]));
    const outcome = await download(url());
    expect(outcome).toMatchObject({ hash: sha(FILES.small) });
    expect(plain.log.map((r) => r.range === undefined)).toEqual([true, false, true]);
  });

  it('holds a whole answer without a length to the size the same ETag had before', async () => {
    plain.setPlan(sequence([{ cutAt: 0 }, { longBy: 10 }]));
    const outcome = await download(url());
    expect(outcome).toMatchObject({ hash: sha(FILES.small) });
    expect(plain.log.map((r) => r.range)).toEqual([undefined, undefined, undefined]);
  });

  it('keeps resuming a range that arrives short and then gives up', async () => {
    plain.setPlan(sequence([drop(cut), { shortBy: 1000 }, { shortBy: 1000 }]));
    const outcome = await download(url());
    expect(outcome.error?.message).toBe('场景文件尚未完整下载，请检查网络后重试。');
    expect(plain.log.map((r) => r.range)).toEqual([undefined, `bytes=${cut}-`, `bytes=${FILES.small.length - 1000}-`]);
  });

  it('gives the verification message when the last resume meets another ETag', async () => {
    plain.setPlan(sequence([drop(cut), drop(200_000, cut), { etag: '"changed"' }]));
    const outcome = await download(url());
    expect(outcome.error?.message).toBe('场景续传校验未通过，正在重新下载完整文件。');
  });

  it('renews twice on 403 and gives up on the third', async () => {
    plain.setPlan(sequence([{ status: 403 }, { status: 403 }]));
    const renewed = await download(url(), { renewable: true });
    expect(renewed).toMatchObject({ hash: sha(FILES.small) });
    expect(renewed.renewals).toBe(2);
    expect(plain.log[2].path).toContain('?v=2');

    plain.setPlan(() => ({ status: 403 }));
    const refused = await download(url(), { renewable: true });
    expect(refused.error?.message).toBe('作品访问凭证已失效。请从作品库重新打开，或使用已保存的本地文件。');
    expect(plain.log).toHaveLength(3);
  });

  it.each<[string, Fault | undefined, string]>([
    ['HTML instead of a scene', { body: '<html><body>login</body></html>', contentType: 'text/html' }, '服务返回的不是场景文件，请稍后重试。'],
    ['JSON instead of a scene', { body: '{"detail":"x"}', contentType: 'application/json' }, '服务返回的不是场景文件，请稍后重试。'],
    ['404', { status: 404 }, '作品下载失败（404）。请重试，已有作品不会丢失。'],
    ['503 three times', { status: 503 }, '作品下载暂时中断（503），请重试。'],
    ['an empty file', { body: '', contentType: 'application/octet-stream' }, '场景文件为空，请重新生成。'],
    ['a 200 with Content-Range', { contentRange: 'bytes 0-9/10' }, '场景文件范围无效，正在重新下载。'],
    ['a stall on every attempt', { stallAt: 1000 }, '场景下载连续 45 秒没有进展，请检查网络后重试。'],
  ])('ends with the right message for %s', async (_name, fault, message) => {
    plain.setPlan(() => fault);
    const outcome = await download(url(), { stallMs: fault?.stallAt === undefined ? undefined : STALL_MS });
    expect(outcome.error?.message).toBe(message);
  });
});

describe('a big body whose tail the browser keeps', () => {
  const url = () => `${plain.url}/file/job/huge.bin`;
  const length = FILES.huge.length;
  /** The offset a ranged request asks from. */
  const offsetOf = (range: string | undefined) => Number(/^bytes=(\d+)-$/.exec(range ?? '')?.[1]);
  const heldAt = () => offsetOf(plain.log[1]?.range);
  // a proxied 17 MiB answer can take seconds to start on a busy machine
  const tailStallMs = 10_000;

  it.each<[string, ((held: number) => Fault) | undefined, (held: number) => Array<string | undefined>]>([
    ['reads the first part in the page and asks for the rest once', undefined, (held) => [undefined, `bytes=${held}-`]],
    // the held bytes are lost with the connection; what the page holds is not
    ['resumes through the page after the kept tail breaks', (held) => drop(MiB, held), (held) => [undefined, `bytes=${held}-`, `bytes=${held}-`]],
    ['resumes through the page after the kept tail stalls', () => ({ stallAt: MiB }), (held) => [undefined, `bytes=${held}-`, `bytes=${held}-`]],
    ['keeps a short tail and resumes after it', () => ({ shortBy: 1000 }), (held) => [undefined, `bytes=${held}-`, `bytes=${length - 1000}-`]],
    ['starts again at 0 when the tail has another ETag', () => ({ etag: '"changed"' }), (held) => [undefined, `bytes=${held}-`, undefined]],
    ['starts again at 0 when the tail runs past its range', () => ({ longBy: 10 }), (held) => [undefined, `bytes=${held}-`, undefined]],
    ['takes a whole answer to the tail request as the file', () => ({ ignoreRange: true }), (held) => [undefined, `bytes=${held}-`]],
  ])('%s', async (_name, fault, ranges) => {
    plain.setPlan((request, index) => (index === 1 && fault ? fault(offsetOf(request.range)) : undefined));
    const stalls = fault?.(0).stallAt !== undefined;
    const outcome = await download(url(), { stallMs: stalls ? tailStallMs : undefined });
    expect(outcome).toMatchObject({ hash: sha(FILES.huge), size: length });
    expect(heldAt()).toBeGreaterThanOrEqual(2 * MiB);
    expect(plain.log.map((r) => r.range)).toEqual(ranges(heldAt()));
  });

  it('renews an expired link met by the tail request and goes on from the bytes held', async () => {
    plain.setPlan((_request, index) => (index === 1 ? { status: 403 } : undefined));
    const outcome = await download(url(), { renewable: true });
    expect(outcome).toMatchObject({ hash: sha(FILES.huge), renewals: 1 });
    expect(plain.log.map((r) => [r.path.includes('?v=1'), offsetOf(r.range)])).toEqual([
      [false, NaN],
      [false, heldAt()],
      [true, heldAt()],
    ]);
  });

  it('cancels the tail request with the caller', async () => {
    plain.setPlan((_request, index) => (index === 1 ? { stallAt: MiB } : undefined));
    const name = await harness.page.evaluate(async (url) => {
      const leaving = new AbortController();
      return window.lumora.scene
        .downloadScene(url, {
          key: `${url}#cancel`,
          signal: leaving.signal,
          timings: { progressMs: 0 },
          onProgress: ({ received }) => {
            if (received > 2.5 * 1024 * 1024) leaving.abort();
          },
        })
        .then(
          () => 'finished',
          (error: Error) => error.name,
        );
    }, url());
    expect(name).toBe('AbortError');
    expect(plain.log).toHaveLength(2);
  });
});
