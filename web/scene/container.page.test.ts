// Container unpacking in Chromium, where blocks are decoded in a worker while
// the page inflates the next ones: exact bytes, damaged payloads, cancelling.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarnessPage, type HarnessPage } from '../testing/service-page';
import { packContainer, patternBytes } from './test-fixtures';

const SCENE = patternBytes(32 * 300_000, 21); // several 2 MiB pieces, a short last block
const sha = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');

let harness: HarnessPage;

interface Outcome {
  hash?: string;
  error?: { name: string; message: string };
}

/** Unpacks the container at `path` in the page; `cancel` cancels it once it has started. */
function unpack(path: string, cancel = false): Promise<Outcome> {
  return harness.page.evaluate(
    async ({ path, cancel }) => {
      const blob = await (await fetch(path)).blob();
      const controller = new AbortController();
      try {
        const running = window.lumora.scene.unpackSceneContainer(blob, controller.signal);
        if (cancel) controller.abort();
        const scene = await running;
        const digest = await crypto.subtle.digest('SHA-256', await scene.arrayBuffer());
        return { hash: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('') };
      } catch (error) {
        const { name, message } = error as Error;
        return { error: { name, message } };
      }
    },
    { path, cancel },
  );
}

function damaged(edit: (bytes: Uint8Array) => Uint8Array): Uint8Array {
  return edit(packContainer(SCENE, 65_536, 2).slice());
}

beforeAll(async () => {
  harness = await openHarnessPage();
  harness.origin.addFile('/c/xor.lmsgz', packContainer(SCENE, 65_536, 2));
  harness.origin.addFile('/c/planes.lmsgz', packContainer(SCENE, 1000, 1));
  harness.origin.addFile('/c/flipped.lmsgz', damaged((c) => ((c[c.length >> 1] ^= 0x40), c)));
  harness.origin.addFile('/c/truncated.lmsgz', damaged((c) => c.subarray(0, c.length - 4000)));
  harness.origin.addFile('/c/longer.lmsgz', packContainer(SCENE, 65_536, 2, { length: SCENE.length - 32 * 70_000 }));
  harness.origin.addFile('/c/shorter.lmsgz', packContainer(SCENE, 65_536, 2, { length: SCENE.length + 32 * 10 }));
});
afterAll(() => harness?.close());

describe('container unpacking in the page', () => {
  it.each(['/c/xor.lmsgz', '/c/planes.lmsgz'])('gives back the exact scene from %s', async (path) => {
    expect(await unpack(path)).toEqual({ hash: sha(SCENE) });
  });

  it.each<[string, string]>([
    ['/c/flipped.lmsgz', '场景压缩数据损坏或校验失败，请重新下载。'],
    ['/c/truncated.lmsgz', '场景压缩数据损坏或校验失败，请重新下载。'],
    ['/c/longer.lmsgz', '场景解压数据超过文件头长度，已停止加载。'],
    ['/c/shorter.lmsgz', '场景解压长度与文件头不一致，请重新下载。'],
  ])('refuses %s with its message', async (path, message) => {
    expect((await unpack(path)).error?.message).toBe(message);
  });

  it('stops with an AbortError when cancelled while running, and unpacks again afterwards', async () => {
    expect((await unpack('/c/xor.lmsgz', true)).error).toEqual({ name: 'AbortError', message: '场景解压已取消' });
    expect(await unpack('/c/xor.lmsgz')).toEqual({ hash: sha(SCENE) });
  });
});
