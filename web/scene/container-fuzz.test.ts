// Mutated containers: the unpacker must settle with a result or one of its own
// messages, never hang or throw anything else.
import { describe, expect, it } from 'vitest';
import { unpackSceneContainer } from './container';
import { UNPACK_MESSAGES, packContainer, patternBytes, seededRandom } from './test-fixtures';

const MESSAGES = new Set(UNPACK_MESSAGES);

function mutate(source: Uint8Array, random: () => number): Uint8Array {
  const kind = Math.floor(random() * 4);
  if (kind === 0) return source.slice(0, Math.floor(random() * source.length));
  const bytes = source.slice();
  const flips = 1 + Math.floor(random() * 4);
  for (let i = 0; i < flips; i++) {
    // Header fields are hit half of the time.
    const at = kind === 1 ? Math.floor(random() * 20) : Math.floor(random() * bytes.length);
    bytes[at] = kind === 3 ? Math.floor(random() * 256) : bytes[at] ^ (1 << Math.floor(random() * 8));
  }
  return bytes;
}

describe('unpackSceneContainer on mutated input', () => {
  it('settles 10,000 mutated containers with a scene, the input or a known message', async () => {
    const random = seededRandom(20_261_213);
    const originals = [packContainer(patternBytes(32 * 40, 1), 7, 2), packContainer(patternBytes(32 * 9, 2), 4, 1)];
    let refused = 0;
    for (let i = 0; i < 10_000; i++) {
      const bytes = mutate(originals[i % 2], random);
      try {
        const out = await unpackSceneContainer(new Blob([bytes as Uint8Array<ArrayBuffer>]));
        expect(out.size % 32 === 0 || out.size === bytes.length).toBe(true);
      } catch (error) {
        refused++;
        if (!MESSAGES.has((error as Error).message)) throw error;
      }
    }
    expect(refused).toBeGreaterThan(1000);
  }, 120_000);
});
