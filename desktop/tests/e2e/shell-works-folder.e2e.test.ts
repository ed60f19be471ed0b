// save_work_file through the real bridge: a 20 MB file sent from the page in
// three pieces arrives byte-exact in the works folder in the user's Documents;
// raw bodies arrive as the caller passed them, staged in the shared block or
// as the request body, up to 16 MiB; what the bridge cannot carry is refused
// with the command's own texts.
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { HostSession } from './harness';
import { worksFolderOf } from './shell-support';

const SIZE = 20_000_000;
const PIECE = 8 * 1024 * 1024;
const LIMIT = 16 * 1024 * 1024;
const folder = `scene_e2e_${process.pid}`;

// The same bytes in the page and here: a 32-bit xorshift stream.
function pattern(size: number, seed = 2463534242): Uint8Array {
  const bytes = new Uint8Array(size);
  let x = seed;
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

/** The contents of the memory block the host shares with its web process. */
function stagingBlock(host: HostSession): Buffer {
  const fds = `/proc/${host.pids()[0]}/fd`;
  const fd = readdirSync(fds).find((n) => readlinkSync(`${fds}/${n}`).startsWith('/memfd:lumora-bridge-staging'));
  if (!fd) throw new Error('the host has no staging block');
  return readFileSync(`${fds}/${fd}`);
}

describe('works folder through the bridge', () => {
  let host: HostSession;
  let worksFolder: string;
  beforeAll(async () => {
    host = await HostSession.start();
    worksFolder = worksFolderOf(host.dirs);
  });
  afterAll(async () => {
    await host?.close(); // the works folder goes with the session's home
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

  it('takes raw bytes at call time, staged or as the body, up to 16 MiB', async () => {
    const answers = await host.runAsync<unknown[]>(
      `const [limit, folder] = args;
       const pattern = ${pattern.toString()};
       const save = (name, bytes) => window.__LUMORA_IPC__
         .invoke('save_work_file', bytes, {
           headers: { 'x-work-folder': folder, 'x-file-name': name, 'x-chunk-offset': '0', 'x-chunk-final': '1',
                      'x-lumora-staged': '0' } })
         .then(() => 'ok', (error) => String(error));
       (async () => {
         const staged = pattern(limit, 1), inBody = pattern(limit, 2);
         // The second call finds the staging block taken and sends its bytes as the body.
         const both = [save('staged.ply', staged), save('body.ply', inBody)];
         staged.fill(0);
         inBody.fill(0);
         done([...(await Promise.all(both)), await save('over.ply', new Uint8Array(limit + 1)),
               typeof window.__LUMORA_STAGE__]);
       })();`,
      LIMIT,
      folder,
    );
    expect(answers).toEqual(['ok', 'ok', '单块过大', 'undefined']);
    const saved = (name: string) => Buffer.from(readFileSync(join(worksFolder, folder, name)));
    expect(saved('staged.ply').equals(Buffer.from(pattern(LIMIT, 1)))).toBe(true);
    expect(saved('body.ply').equals(Buffer.from(pattern(LIMIT, 2)))).toBe(true);
    // The first call went through the host's staging block, which still holds its bytes.
    expect(stagingBlock(host).subarray(0, LIMIT).equals(Buffer.from(pattern(LIMIT, 1)))).toBe(true);
  });

  it('answers what the bridge cannot carry with the command\'s texts, in its order', async () => {
    const answers = await host.runAsync<string[]>(
      `const [limit, folder] = args;
       const save = (headers, bytes) => window.__LUMORA_IPC__
         .invoke('save_work_file', bytes, { headers: { 'x-chunk-offset': '0', 'x-chunk-final': '1', ...headers } })
         .then((value) => value, (error) => String(error));
       (async () => done([
         await save({ 'x-work-folder': folder, 'x-file-name': '照片.jpg' }, new Uint8Array([1])),
         await save({ 'x-work-folder': folder, 'x-file-name': 'café.jpg' }, new Uint8Array([1])),
         await save({ 'x-work-folder': folder, 'x-file-name': 'a\\nb.jpg' }, new Uint8Array([1])),
         await save({ 'x-work-folder': '作品', 'x-file-name': 'a.jpg' }, new Uint8Array([1])),
         await save({ 'x-work-folder': folder, 'x-file-name': 'big.ply' }, new Uint8Array(limit + 1)),
         await save({ 'x-work-folder': '.hidden', 'x-file-name': 'big.ply' }, new Uint8Array(limit + 1)),
         await save({ 'x-work-folder': folder, 'x-file-name': 'big.ply' }, new Blob([new Uint8Array(limit + 1)])),
         await save({ 'x-work-folder': folder, 'x-file-name': 'after.json' }, new TextEncoder().encode('{}')),
       ]))();`,
      LIMIT,
      folder,
    );
    expect(answers).toEqual([
      '缺少 x-file-name',
      '缺少 x-file-name',
      '缺少 x-file-name',
      '缺少 x-work-folder',
      '单块过大',
      '作品文件夹名不合法',
      '单块过大',
      join(worksFolder, folder, 'after.json'),
    ]);
    expect(readdirSync(join(worksFolder, folder)).filter((name) => name.includes('big'))).toEqual([]);
  });
});
