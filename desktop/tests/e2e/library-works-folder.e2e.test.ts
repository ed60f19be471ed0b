// The works library inside the real desktop host: a saved work is mirrored
// into its folder under the works folder through the real bridge, and
// "打开作品文件夹" hands the works folder to the system opener.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { HostSession, makeHostDirs, waitFor } from './harness';
import { loadLibraryModule } from './library-in-host';
import { worksFolderOf } from './shell-support';

const SCENE_BYTES = 20_000_000;
const jobId = `e2e.job/${process.pid}`;

// The same bytes in the page and here: a multiplicative hash of the index.
function sceneBytes(size: number): Uint8Array {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = Math.imul(i, 2654435761) >>> 24;
  return bytes;
}

/** A service that answers every file request with the photo. */
function servePhoto(photo: Buffer): Promise<Server> {
  const server = createServer((req, res) => {
    const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*' };
    if (req.method === 'OPTIONS') return void res.writeHead(204, cors).end();
    res.writeHead(200, { ...cors, 'Content-Type': 'image/jpeg', 'Content-Length': String(photo.length) }).end(photo);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

/** A stand-in for the desktop's opener on PATH that records what it was asked to open. */
function fakeOpener(root: string): { path: string; opened: () => string } {
  const bin = join(root, 'bin');
  const record = join(root, 'xdg-open.txt');
  mkdirSync(bin, { recursive: true });
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`, { mode: 0o755 });
  return {
    path: `${bin}:${process.env.PATH ?? ''}`,
    opened: () => {
      try {
        return readFileSync(record, 'utf8');
      } catch {
        return '';
      }
    },
  };
}

describe('works library in the desktop host', () => {
  let host: HostSession;
  let service: Server;
  let opener: ReturnType<typeof fakeOpener>;
  let worksFolder: string;
  let workFolder: string;
  const photo = execFileSync('convert', ['-size', '64x48', 'gradient:#204060-#e0c080', 'jpg:-']);

  beforeAll(async () => {
    service = await servePhoto(photo);
    const dirs = makeHostDirs();
    opener = fakeOpener(dirs.root);
    dirs.env.PATH = opener.path;
    host = await HostSession.start(dirs);
    worksFolder = worksFolderOf(dirs);
    workFolder = join(worksFolder, `scene_e2ejob${process.pid}`);
    await loadLibraryModule(host, { withStyles: true });
  });

  afterAll(async () => {
    await host?.close();
    await new Promise((r) => service?.close(r));
  });

  it('mirrors info.json, the photo and a 20 MB scene in three pieces, byte-exact', async () => {
    const { port } = service.address() as AddressInfo;
    const createdAt = Date.UTC(2026, 0, 2, 3, 4, 5);
    const work = { job_id: jobId, ply_file: 'scene.ply', viewer_file: 'scene.splat', backend_url: `http://127.0.0.1:${port}`, title: '桌面作品', date: '2026/1/2', meta: '本地', createdAt };
    const answer = await host.runAsync<Record<string, unknown>>(
      `const [work, size] = args;
       // the bridge is sealed; the pieces are seen where the mirror cuts them from the scene
       const slice = Blob.prototype.slice;
       window.scenePieces = [];
       Blob.prototype.slice = function (start, end, type) {
         if (this.size === size) window.scenePieces.push([start, end]);
         return slice.call(this, start, end, type);
       };
       const scene = new Blob([(${sceneBytes.toString()})(size)]);
       window.lumoraLibrary.saveWork(work, { sceneBlob: scene }).then(done, (e) => done({ error: String(e) }));`,
      work,
      SCENE_BYTES,
    );
    expect(answer).toMatchObject({ cacheState: 'local', originalReady: true, viewerReady: true });

    // the mirror finishes in the background after the save
    const read = (name: string) => waitFor(() => readIfPresent(join(workFolder, name)), 300);
    expect((await read('scene.splat'))!.equals(Buffer.from(sceneBytes(SCENE_BYTES)))).toBe(true);
    expect(await host.run('return window.scenePieces')).toEqual([
      [0, 8_388_608],
      [8_388_608, 16_777_216],
      [16_777_216, SCENE_BYTES],
    ]);
    expect((await read('original.jpg'))!.equals(photo)).toBe(true);
    const info = (await read('info.json'))!.toString('utf8');
    expect(JSON.parse(info)).toEqual({ title: '桌面作品', date: '2026/1/2', createdAt: new Date(createdAt).toISOString(), source: '本地', job_id: jobId });
    expect(info).toContain('\n  "title"');
  });

  it('"打开作品文件夹" hands the works folder to the system opener', async () => {
    const note = await host.run(`return document.querySelector('.library-note').textContent`);
    expect(note).toContain('“文档”文件夹下的 Lumora 作品');
    await host.run(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '打开作品文件夹').click()`);
    const opened = await waitFor(() => opener.opened(), 100);
    expect(opened.trim()).toBe(worksFolder);
  });
});

function readIfPresent(path: string): Buffer | undefined {
  try {
    return readFileSync(path);
  } catch {
    return undefined;
  }
}
