/**
 * A small real HTTP server for tests of the service client and downloads.
 *
 *   const server = await startServiceTestServer();
 *   server.addFile('/file/job/scene.splat', bytes, { type, etag, container });
 *   server.route('GET', '/files/job', (req, res) => server.json(res, 200, {...}));
 *   server.requests  // every request seen: method, path, headers
 *   await server.close();
 *
 * Files are answered with a strong ETag, byte ranges (206 / 416) and CORS that
 * exposes the headers downloads read. A file registered with `container` is
 * answered with those bytes instead when the request accepts the container
 * type. Routes match the path without query; `*` at the end matches a prefix.
 * `page(html)` serves a same-origin page and scripts for browser tests.
 */
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export const CONTAINER_MEDIA_TYPE = 'application/vnd.lumora.splat+gzip';

export interface ServedFile {
  bytes: Uint8Array;
  type: string;
  etag?: string;
  container?: Uint8Array;
}

export interface SeenRequest {
  method: string;
  path: string;
  headers: IncomingMessage['headers'];
  at: number;
}

export type RouteHandler = (req: IncomingMessage, res: ServerResponse, body: Buffer) => unknown;

export const CORS_HEADERS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers': 'Range, If-Range, Accept, Content-Type, X-Nelva-Token',
  'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
  'Access-Control-Expose-Headers': 'ETag, Content-Range, Content-Length, Content-Encoding, Content-Type',
};

export interface ServiceTestServer {
  url: string;
  port: number;
  requests: SeenRequest[];
  addFile(path: string, bytes: Uint8Array, options?: Partial<Omit<ServedFile, 'bytes'>>): void;
  route(method: string, path: string, handler: RouteHandler): void;
  json(res: ServerResponse, status: number, body: unknown): void;
  close(): Promise<void>;
}

function sendFile(req: IncomingMessage, res: ServerResponse, file: ServedFile): void {
  const wantsContainer = Boolean(file.container) && (req.headers.accept ?? '').includes(CONTAINER_MEDIA_TYPE);
  const bytes = wantsContainer ? file.container! : file.bytes;
  const type = wantsContainer ? CONTAINER_MEDIA_TYPE : file.type;
  const etag = file.etag ?? `"${bytes.length.toString(16)}-${wantsContainer ? 'c' : 'p'}"`;
  const headers: Record<string, string> = { ...CORS_HEADERS, 'Content-Type': type, ETag: etag, 'Accept-Ranges': 'bytes' };
  const range = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range ?? '');
  if (!range) {
    res.writeHead(200, { ...headers, 'Content-Length': String(bytes.length) }).end(bytes);
    return;
  }
  const first = Number(range[1]);
  const last = range[2] ? Math.min(Number(range[2]), bytes.length - 1) : bytes.length - 1;
  if (first >= bytes.length || last < first) {
    res.writeHead(416, { ...headers, 'Content-Range': `bytes */${bytes.length}` }).end();
    return;
  }
  res
    .writeHead(206, { ...headers, 'Content-Range': `bytes ${first}-${last}/${bytes.length}`, 'Content-Length': String(last - first + 1) })
    .end(bytes.subarray(first, last + 1));
}

async function readBody(req: IncomingMessage): Promise<Buffer> {
  const chunks: Buffer[] = [];
  for await (const chunk of req) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks);
}

export async function startServiceTestServer(port = 0, host = '127.0.0.1'): Promise<ServiceTestServer> {
  const files = new Map<string, ServedFile>();
  const routes = new Map<string, RouteHandler>();
  const requests: SeenRequest[] = [];

  const findRoute = (method: string, path: string): RouteHandler | undefined => {
    const exact = routes.get(`${method} ${path}`);
    if (exact) return exact;
    for (const [key, handler] of routes) {
      if (key.endsWith('*') && `${method} ${path}`.startsWith(key.slice(0, -1))) return handler;
    }
    return undefined;
  };

  const server: Server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://test.invalid');
    const method = req.method ?? 'GET';
    requests.push({ method, path: url.pathname + url.search, headers: req.headers, at: Date.now() });
    const body = await readBody(req);
    if (method === 'OPTIONS') {
      res.writeHead(204, CORS_HEADERS).end();
      return;
    }
    const handler = findRoute(method, url.pathname);
    if (handler) {
      await handler(req, res, body);
      return;
    }
    const file = method === 'GET' ? files.get(url.pathname) : undefined;
    if (file) sendFile(req, res, file);
    else res.writeHead(404, { ...CORS_HEADERS, 'Content-Type': 'application/json' }).end('{"detail":"not found"}');
  });
  // A port still held elsewhere fails the start at once instead of leaving it waiting.
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const actualPort = (server.address() as AddressInfo).port;

  return {
    url: `http://${host}:${actualPort}`,
    port: actualPort,
    requests,
    addFile(path, bytes, options = {}) {
      files.set(path, { bytes, type: options.type ?? 'application/octet-stream', etag: options.etag, container: options.container });
    },
    route(method, path, handler) {
      routes.set(`${method} ${path}`, handler);
    },
    json(res, status, body) {
      res.writeHead(status, { ...CORS_HEADERS, 'Content-Type': 'application/json' }).end(JSON.stringify(body));
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
