// Page-test plumbing: serves the built studio test pages together with
// generated scenes, counting requests and able to stall a download midway.
import { createServer, type Server } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import type { AddressInfo } from 'node:net';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
};

export interface StageServer {
  url: string;
  /** Requests seen per path. */
  requests: Map<string, number>;
  close(): Promise<void>;
}

/**
 * Serves `root` statically, `/scene/<name>` from `scenes`, and
 * `/stall/<name>`, which sends a quarter of the scene and then goes silent.
 */
export async function startStageServer(root: string, scenes: Map<string, Uint8Array>, port = 0): Promise<StageServer> {
  const requests = new Map<string, number>();
  const server: Server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    requests.set(path, (requests.get(path) ?? 0) + 1);
    const [, kind, name] = path.split('/');
    const scene = scenes.get(name ?? '');
    if (scene && kind === 'scene') {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': scene.length });
      res.end(scene);
      return;
    }
    if (scene && kind === 'stall') {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': scene.length });
      res.write(scene.subarray(0, scene.length >> 2));
      return; // never finishes; the client gives up or the server closes
    }
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((r) => server.listen(port, '127.0.0.1', r));
  const { port: bound } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${bound}`,
    requests,
    close: () =>
      new Promise<void>((r) => {
        server.closeAllConnections();
        server.close(() => r());
      }),
  };
}
