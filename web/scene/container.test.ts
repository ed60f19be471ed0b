import { describe, expect, it } from 'vitest';
import { gzipSync } from 'node:zlib';
import { unpackSceneContainer } from './container';
import { packContainer, patternBytes } from './test-fixtures';

const blobOf = (bytes: Uint8Array) => new Blob([bytes as Uint8Array<ArrayBuffer>]);
const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

function header(length: number, blockRecords: number, transform: number, payload: Uint8Array = gzipSync(new Uint8Array(32))): Uint8Array {
  const out = new Uint8Array(20 + payload.length);
  out.set(new TextEncoder().encode('LMSGZ001'));
  const view = new DataView(out.buffer);
  view.setUint32(8, length, true);
  view.setUint32(12, blockRecords, true);
  view.setUint32(16, transform, true);
  out.set(payload, 20);
  return out;
}

async function failure(bytes: Uint8Array): Promise<string> {
  try {
    await unpackSceneContainer(blobOf(bytes));
    return 'no failure';
  } catch (error) {
    return (error as Error).message;
  }
}

describe('unpackSceneContainer', () => {
  it('decodes the three-record example with T = 2 and S = 2 block by block', async () => {
    const records = Uint8Array.from({ length: 96 }, (_, i) => (i * 7 + 3) & 0xff);
    // Block 1 holds records 0 and 1 (the second XORed with the first) as planes;
    // block 2 holds record 2 plain.
    const payload = new Uint8Array(96);
    for (let k = 0; k < 32; k++) {
      payload[k * 2] = records[k];
      payload[k * 2 + 1] = records[32 + k] ^ records[k];
      payload[64 + k] = records[64 + k];
    }
    const unpacked = await unpackSceneContainer(blobOf(header(96, 2, 2, gzipSync(payload))));
    expect(unpacked.type).toBe('application/octet-stream');
    expect(await bytesOf(unpacked)).toEqual(records);
  });

  it.each([
    [1, 1],
    [7, 1],
    [7, 2],
    [65_536, 2],
  ])('round-trips packed records with S = %i and T = %i', async (blockRecords, transform) => {
    const plain = patternBytes(32 * 1000, blockRecords + transform);
    expect(await bytesOf(await unpackSceneContainer(blobOf(packContainer(plain, blockRecords, transform))))).toEqual(plain);
  });

  it('returns a blob without the magic unchanged', async () => {
    for (const bytes of [new Uint8Array(0), new Uint8Array([0x4c, 0x4d]), new TextEncoder().encode('ply\nformat binary')]) {
      const blob = blobOf(bytes);
      expect(await unpackSceneContainer(blob)).toBe(blob);
    }
  });

  it.each<[string, Uint8Array, string]>([
    ['a short header', header(32, 1, 1).subarray(0, 12), '场景压缩文件头不完整，请重新下载。'],
    ['L = 0', header(0, 1, 1), '场景原始长度无效或超过 320 MiB，请重新下载。'],
    ['L not a multiple of 32', header(100, 1, 1), '场景原始长度无效或超过 320 MiB，请重新下载。'],
    ['L = 320 MiB + 32', header(320 * 1024 * 1024 + 32, 1, 1), '场景原始长度无效或超过 320 MiB，请重新下载。'],
    ['S = 0', header(32, 0, 1), '场景分块大小无效，请重新下载。'],
    ['S = 65537', header(32, 65_537, 1), '场景分块大小无效，请重新下载。'],
    ['T = 3', header(32, 1, 3), '场景压缩变换类型无效，请重新下载。'],
    ['no payload', header(32, 1, 1).subarray(0, 20), '场景压缩数据缺失，请重新下载。'],
    ['a corrupt gzip stream', header(32, 1, 1, Uint8Array.from([0x1f, 0x8b, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9])), '场景压缩数据损坏或校验失败，请重新下载。'],
    ['a broken CRC', (() => { const c = packContainer(patternBytes(64, 5), 1, 1); c[c.length - 6] ^= 1; return c; })(), '场景压缩数据损坏或校验失败，请重新下载。'],
    ['more data than L', packContainer(patternBytes(128, 6), 2, 1, { length: 64 }), '场景解压数据超过文件头长度，已停止加载。'],
    ['less data than L', packContainer(patternBytes(64, 7), 2, 1, { length: 128 }), '场景解压长度与文件头不一致，请重新下载。'],
  ])('refuses %s', async (_name, bytes, message) => {
    expect(await failure(bytes)).toBe(message);
  });

  it('stops with an AbortError when cancelled', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(unpackSceneContainer(blobOf(packContainer(patternBytes(64, 8), 1, 1)), controller.signal)).rejects.toMatchObject({
      name: 'AbortError',
      message: '场景解压已取消',
    });
  });
});
