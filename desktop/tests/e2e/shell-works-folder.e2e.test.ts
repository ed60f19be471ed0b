// save_work_file through the real bridge: a 20 MB file sent from the page in
// three pieces arrives byte-exact in the works folder beside the host.
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { HostSession } from './harness';
import { worksFolder } from './shell-support';

const SIZE = 20_000_000;
const PIECE = 8 * 1024 * 1024;
const folder = `scene_e2e_${process.pid}`;

// The same bytes in the page and here: a 32-bit xorshift stream.
function pattern(size: number): Uint8Array {
  const bytes = new Uint8Array(size);
  let x = 2463534242;
  for (let i = 0; i < size; i++) {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    bytes[i] = x & 255;
  }
  return bytes;
}

describe('works folder through the bridge', () => {
  let host: HostSession;
  beforeAll(async () => {
    host = await HostSession.start();
  });
  afterAll(async () => {
    await host?.close();
    rmSync(join(worksFolder, folder), { recursive: true, force: true });
  });

  it('assembles three pieces into the target and refuses a repeated piece', async () => {
    const answers = await host.runAsync<unknown[]>(
      `const [size, piece, folder] = args;
       const bytes = (${pattern.toString()})(size);
       const send = (offset, final) => window.__LUMORA_IPC__
         .invoke('save_work_file', bytes.subarray(offset, Math.min(offset + piece, size)), {
           headers: { 'x-work-folder': folder, 'x-file-name': 'scene.ply',
                      'x-chunk-offset': String(offset), 'x-chunk-final': final ? '1' : '0' } })
         .then((value) => ({ ok: value }), (error) => ({ error: String(error) }));
       (async () => {
         const out = [];
         out.push(await send(0, false));
         out.push(await send(piece, false));
         out.push(await send(piece, false));
         out.push(await send(2 * piece, true));
         done(out);
       })();`,
      SIZE,
      PIECE,
      folder,
    );
    const target = join(worksFolder, folder, 'scene.ply');
    expect(answers).toEqual([{ ok: target }, { ok: target }, { error: '分块顺序不一致' }, { ok: target }]);
    expect(Buffer.from(readFileSync(target)).equals(Buffer.from(pattern(SIZE)))).toBe(true);
  });
});
