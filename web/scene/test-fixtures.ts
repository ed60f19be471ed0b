// Deterministic test bytes and a reference container packer for tests.
import { gzipSync } from 'node:zlib';

/** Pseudo-random bytes from a seed (xorshift), the same on every run. */
export function patternBytes(length: number, seed: number): Uint8Array {
  const bytes = new Uint8Array(length);
  let x = seed * 2654435761 || 1;
  for (let i = 0; i < length; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

/** Packs records into the container layout: planes per block, optional XOR delta. */
export function packContainer(plain: Uint8Array, blockRecords: number, transform: number, header: Partial<{ length: number; magic: string }> = {}): Uint8Array {
  const records = plain.length / 32;
  const payload = new Uint8Array(plain.length);
  for (let first = 0; first < records; first += blockRecords) {
    const n = Math.min(blockRecords, records - first);
    const base = first * 32;
    for (let t = 0; t < n; t++) {
      for (let k = 0; k < 32; k++) {
        const value = plain[base + t * 32 + k];
        const delta = transform === 2 && t > 0 ? value ^ plain[base + (t - 1) * 32 + k] : value;
        payload[base + k * n + t] = delta;
      }
    }
  }
  const gz = gzipSync(payload);
  const out = new Uint8Array(20 + gz.length);
  out.set(new TextEncoder().encode(header.magic ?? 'LMSGZ001'), 0);
  const view = new DataView(out.buffer);
  view.setUint32(8, header.length ?? plain.length, true);
  view.setUint32(12, blockRecords, true);
  view.setUint32(16, transform, true);
  out.set(gz, 20);
  return out;
}

/** A seeded pseudo-random generator in [0, 1) (mulberry32). */
export function seededRandom(seed: number): () => number {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Every message the container unpacker may fail with on damaged input. */
export const UNPACK_MESSAGES = [
  '场景压缩文件头不完整，请重新下载。',
  '场景原始长度无效或超过 320 MiB，请重新下载。',
  '场景分块大小无效，请重新下载。',
  '场景压缩变换类型无效，请重新下载。',
  '场景压缩数据缺失，请重新下载。',
  '场景解压数据超过文件头长度，已停止加载。',
  '场景解压长度与文件头不一致，请重新下载。',
  '场景压缩数据损坏或校验失败，请重新下载。',
];
