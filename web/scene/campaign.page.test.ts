// A seeded campaign of downloads through randomly failing links: every one
// must end with the exact bytes or one of the download's own messages.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startFaultProxy, type Fault, type FaultProxy } from '../testing/fault-proxy';
import { openHarnessPage, type HarnessPage } from '../testing/service-page';
import { startServiceTestServer, type ServiceTestServer } from '../testing/service-test-server';
import { UNPACK_MESSAGES, packContainer, patternBytes, seededRandom } from './test-fixtures';

const DOWNLOADS = 200;
const MESSAGES = new Set([
  '作品访问凭证已失效，请从作品库重新打开。',
  '作品访问凭证已失效。请从作品库重新打开，或使用已保存的本地文件。',
  '作品下载失败（404）。请重试，已有作品不会丢失。',
  '作品下载失败（416）。请重试，已有作品不会丢失。',
  '作品下载暂时中断（502），请重试。',
  '作品下载暂时中断（503），请重试。',
  '作品下载暂时中断（504），请重试。',
  '服务返回的不是场景文件，请稍后重试。',
  '场景续传范围已变化，正在重新下载。',
  '场景续传校验未通过，正在重新下载完整文件。',
  '场景文件范围无效，正在重新下载。',
  '场景文件超过声明长度，正在重新下载。',
  '场景下载连接中断，请检查网络后重试。',
  '场景文件尚未完整下载，请检查网络后重试。',
  '场景下载连续 45 秒没有进展，请检查网络后重试。',
  '场景文件为空，请重新生成。',
  '场景压缩数据格式无效。',
  ...UNPACK_MESSAGES,
]);

const random = seededRandom(1213);
const pick = <T>(items: T[]): T => items[Math.floor(random() * items.length)];
const upTo = (n: number) => Math.floor(random() * n);

/** A random fault; a plain answer without length cannot be checked, so short and long bodies go to ranges only. */
function randomFault(ranged: boolean): Fault | undefined {
  if (random() > 0.3) return undefined;
  return pick<() => Fault>([
    () => ({ cutAt: upTo(600_000) }),
    () => ({ cutAt: upTo(600_000), etag: 'W/"weak"' }),
    () => ({ etag: `"changed-${upTo(1000)}"` }),
    () => ({ status: pick([403, 404, 416, 502, 503, 504]) }),
    () => ({ contentRange: 'bytes 0-1/2' }),
    () => ({ cutAt: upTo(300_000), gzip: true }),
    () => (ranged ? { shortBy: 1 + upTo(5000) } : { cutAt: upTo(600_000) }),
    () => (ranged ? { longBy: 1 + upTo(5000) } : { status: 503 }),
    () => ({ body: '<!doctype html><title>502</title>', contentType: 'text/html' }),
    () => ({ body: '{"detail":"busy"}', contentType: 'application/json' }),
    () => ({ ignoreRange: true }),
    () => ({ stallAt: upTo(200_000), stallMs: 2_000 }),
  ])();
}

const FILES = [
  { path: '/file/job/a.bin', bytes: patternBytes(400_000, 11) },
  { path: '/file/job/b.bin', bytes: patternBytes(4_400_000, 12) },
  { path: `/file/job/scene_${'e'.repeat(32)}.splat`, bytes: patternBytes(32 * 20_000, 13), container: true },
];

let harness: HarnessPage;
let upstream: ServiceTestServer;
let proxies: FaultProxy[];
const faults: string[] = [];

beforeAll(async () => {
  upstream = await startServiceTestServer();
  for (const file of FILES) upstream.addFile(file.path, file.bytes, file.container ? { container: packContainer(file.bytes, 1024, 2) } : {});
  proxies = [await startFaultProxy({ upstream: upstream.url }), await startFaultProxy({ upstream: upstream.url, https: true })];
  for (const proxy of proxies) {
    proxy.setPlan((request) => {
      const fault = randomFault(Boolean(request.range));
      faults.push(`${request.range ?? 'whole'} ${JSON.stringify(fault ?? {})}`);
      return fault;
    });
  }
  harness = await openHarnessPage();
});
afterAll(async () => {
  await harness?.close();
  await Promise.all([...(proxies ?? []).map((p) => p.close()), upstream?.close()]);
});

describe('download campaign', () => {
  it(`ends ${DOWNLOADS} randomly disturbed downloads with exact bytes or a known message`, async () => {
    const tally = { exact: 0, refused: 0 };
    for (let i = 0; i < DOWNLOADS; i++) {
      faults.length = 0;
      const file = FILES[i % FILES.length];
      const proxy = proxies[Math.floor(i / FILES.length) % 2];
      const outcome = await harness.page.evaluate(async (url) => {
        const deadline = new Promise<{ hang: true }>((resolve) => setTimeout(() => resolve({ hang: true }), 60_000));
        const run = window.lumora.scene
          .downloadScene(url, {
            key: `${url}#${Math.random()}`,
            refreshUrl: async () => `${url.split('?')[0]}?renewed=${Date.now()}`,
            timings: { attemptRetryMs: 5, rangeRetryMs: 5, stallMs: 700 },
          })
          .then(async (blob) => {
            const digest = await crypto.subtle.digest('SHA-256', await blob.arrayBuffer());
            return { hash: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('') };
          })
          .catch((error: Error) => ({ message: error.message }));
        return Promise.race([run, deadline]);
      }, proxy.url + file.path);
      if ('hash' in outcome) {
        expect(outcome.hash, `download ${i}: ${faults.join(' | ')}`).toBe(createHash('sha256').update(file.bytes).digest('hex'));
        tally.exact++;
      } else {
        expect('message' in outcome && MESSAGES.has(outcome.message), `download ${i}: ${JSON.stringify(outcome)} after ${faults.join(' | ')}`).toBe(true);
        tally.refused++;
      }
    }
    console.log(`download campaign: ${tally.exact} exact, ${tally.refused} refused with a message`);
    expect(tally.exact).toBeGreaterThan(DOWNLOADS / 2);
  }, 600_000);
});
