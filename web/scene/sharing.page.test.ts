// Shared transfers and the compressed container, in Chromium.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { sequence, startFaultProxy, type FaultProxy } from '../testing/fault-proxy';
import { openHarnessPage, type HarnessPage } from '../testing/service-page';
import { startServiceTestServer, type ServiceTestServer } from '../testing/service-test-server';
import { packContainer, patternBytes } from './test-fixtures';

const SCENE = patternBytes(32 * 40_000, 9);
const sha = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');

let harness: HarnessPage;
let upstream: ServiceTestServer;
let proxy: FaultProxy;

beforeAll(async () => {
  upstream = await startServiceTestServer();
  upstream.addFile('/file/job/scene.bin', SCENE);
  upstream.addFile(`/file/job/scene_${'c'.repeat(32)}.splat`, SCENE, { container: packContainer(SCENE, 4096, 2) });
  upstream.addFile(`/file/job/scene_${'d'.repeat(32)}.splat`, SCENE, { container: packContainer(SCENE, 4096, 2).subarray(0, 5000) });
  proxy = await startFaultProxy({ upstream: upstream.url });
  harness = await openHarnessPage();
  await harness.page.evaluate(() => {
    (window as unknown as { hashOf: (blob: Blob) => Promise<string> }).hashOf = async (blob: Blob) => {
      const digest = await crypto.subtle.digest('SHA-256', await blob.arrayBuffer());
      return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
    };
  });
});
afterAll(async () => {
  await harness?.close();
  await proxy?.close();
  await upstream?.close();
});
beforeEach(() => proxy.setPlan(undefined));

type Flagged = Window & { left?: boolean };

/** Resolves once the page has set `window.left`. */
async function pageLeft(): Promise<void> {
  await harness.page.waitForFunction(() => (window as Flagged).left === true, undefined, { polling: 20, timeout: 0 });
}

describe('shared transfers', () => {
  it('lets one of two callers cancel while the other finishes, then reuses the blob', async () => {
    // The answer holds still halfway until the first caller has left.
    proxy.setPlan(sequence([{ stallAt: 300_000, stallUntil: pageLeft }]));
    const result = await harness.page.evaluate(async (url) => {
      const { downloadScene } = window.lumora.scene;
      const hashOf = (window as unknown as { hashOf: (blob: Blob) => Promise<string> }).hashOf;
      (window as Flagged).left = false;
      const leaving = new AbortController();
      const seen: number[] = [];
      const first = downloadScene(url, { key: 'shared', signal: leaving.signal, timings: { progressMs: 0 } }).then(() => 'finished', (e: Error) => e.name);
      const second = downloadScene(url, {
        key: 'shared',
        onProgress: (p) => {
          seen.push(p.received);
          if (p.received > 0) leaving.abort();
        },
      });
      const firstOutcome = await first;
      (window as Flagged).left = true;
      const blob = await second;
      const again = await downloadScene(url, { key: 'shared' });
      return { firstOutcome, hash: await hashOf(blob), same: again === blob, reports: seen.length };
    }, `${proxy.url}/file/job/scene.bin`);
    expect(result).toMatchObject({ firstOutcome: 'AbortError', hash: sha(SCENE), same: true });
    expect(result.reports).toBeGreaterThan(1);
    expect(proxy.log).toHaveLength(1);
  });

  it('aborts the transfer when its only caller leaves, and restart replaces a running one', async () => {
    // The first two answers stall for good; each caller acts once bytes arrived, so its request was made.
    proxy.setPlan((_request, index) => (index < 2 ? { stallAt: 100_000 } : undefined));
    const outcome = await harness.page.evaluate(async (url) => {
      const { downloadScene } = window.lumora.scene;
      const receiving = () => {
        let arrived = () => undefined as void;
        const bytes = new Promise<void>((resolve) => (arrived = resolve));
        return { bytes, onProgress: (p: { received: number }) => p.received > 0 && arrived(), timings: { progressMs: 0 } };
      };
      const leaving = new AbortController();
      const first = receiving();
      const alone = downloadScene(url, { key: 'solo', signal: leaving.signal, ...first }).catch((e: Error) => e.name);
      await first.bytes;
      leaving.abort();
      const left = await alone;
      const second = receiving();
      const running = downloadScene(url, { key: 'solo', ...second }).catch((e: Error) => e.message);
      await second.bytes;
      const restarted = await downloadScene(url, { key: 'solo', restart: true });
      return { left, replaced: await running, size: restarted.size };
    }, `${proxy.url}/file/job/scene.bin`);
    expect(outcome).toEqual({ left: 'AbortError', replaced: '已重新连接下载', size: SCENE.length });
    expect(proxy.log).toHaveLength(3);
  });
});

describe('compressed container', () => {
  it.each([
    ['unpacks a container sent on request', 'c', [true]],
    ['asks again without the container type when unpacking fails', 'd', [true, false]],
  ])('%s', async (_name, letter, accepts) => {
    const url = `${proxy.url}/file/job/scene_${letter.repeat(32)}.splat`;
    const result = await harness.page.evaluate(async (url) => {
      const { downloadScene } = window.lumora.scene;
      const phases: string[] = [];
      const blob = await downloadScene(url, { onProgress: (p) => phases.push(`${p.lossless}/${p.phase ?? ''}`) });
      const hash = await (window as unknown as { hashOf: (blob: Blob) => Promise<string> }).hashOf(blob);
      return { hash, type: blob.type, phases };
    }, url);
    expect(result.hash).toBe(sha(SCENE));
    expect(proxy.log.map((r) => r.accept?.includes('application/vnd.lumora.splat+gzip'))).toEqual(accepts);
    if (letter === 'c') expect(result.phases).toContain('true/unpack');
    else expect(result.phases.at(-1)).toBe('false/download');
  });
});
