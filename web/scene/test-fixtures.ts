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
