/**
 * A fault-injecting HTTP or HTTPS proxy for tests, placed in front of any
 * upstream service. It forwards every request (CORS preflights too, so the
 * upstream's CORS answers pass through) and can spoil answers per request.
 *
 *   const proxy = await startFaultProxy({ upstream: server.url, https: true });
 *   proxy.setPlan((request, index) => (index === 0 ? { cutAt: 1000 } : undefined));
 *   proxy.setPlan(sequence([{ status: 503 }, { status: 503 }]));   // nth request → nth fault
 *   fetch(proxy.url + '/file/job/scene.splat');
 *   proxy.log;   // [{ method, path, range, accept, status }] for every non-OPTIONS request
 *   await proxy.close();
 *
 * Fault fields (all optional, combinable):
 *   status, body, contentType  answer this status (403, 416, 502, 503, 504 …) and/or replace
 *                              the body (HTML or JSON instead of a scene)
 *   cutAt                      destroy the connection after this many body bytes (0: right
 *                              after the head)
 *   beforeCut                  awaited before that, e.g. until the page has read the bytes
 *                              sent: how many arrive before a reset is up to the machine
 *   stallAt, stallMs           stop sending after this many bytes, for stallMs (default: until
 *                              the client gives up, which keeps the test free of timing)
 *   stallUntil                 instead of stallMs: go on once this resolves (a state the test
 *                              waits for)
 *   etag                       replace the ETag (weak `W/"…"`, a changed one); null removes it
 *   contentRange               replace Content-Range (also adds one to a 200)
 *   gzip                       gzip the body and send `Content-Encoding: gzip`
 *   shortBy, longBy            send that many bytes fewer / more, without Content-Length
 *   ignoreRange                forward without Range, so the upstream answers 200
 *   headers                    extra or replaced answer headers
 *   delayMs                    wait before answering
 * HTTPS uses a throw-away self-signed certificate (browsers must ignore certificate errors).
 */
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer as createHttpServer, request as httpRequest, type IncomingMessage, type OutgoingHttpHeaders, type ServerResponse } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import { gzipSync } from 'node:zlib';

export interface Fault {
  status?: number;
  body?: string | Uint8Array;
  contentType?: string;
  cutAt?: number;
  beforeCut?: () => Promise<void>;
  stallAt?: number;
  stallMs?: number;
  stallUntil?: () => Promise<void>;
  etag?: string | null;
  contentRange?: string;
  gzip?: boolean;
  shortBy?: number;
  longBy?: number;
  ignoreRange?: boolean;
  headers?: Record<string, string>;
  delayMs?: number;
}

export interface ProxiedRequest {
  method: string;
  path: string;
  range?: string;
  accept?: string;
  status?: number;
}

export type FaultPlan = (request: ProxiedRequest, index: number) => Fault | undefined;

export interface FaultProxy {
  url: string;
  log: ProxiedRequest[];
  setPlan(plan: FaultPlan | undefined): void;
  close(): Promise<void>;
}

/** A plan that gives the nth request the nth fault and leaves later ones alone. */
export function sequence(faults: Array<Fault | undefined>): FaultPlan {
  return (_request, index) => faults[index];
}

let certificate: { key: string; cert: string } | undefined;

function selfSignedCertificate(): { key: string; cert: string } {
  if (!certificate) {
    const dir = mkdtempSync(join(tmpdir(), 'fault-proxy-'));
    try {
      const [key, cert] = [join(dir, 'key.pem'), join(dir, 'cert.pem')];
      execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1', '-days', '2', '-keyout', key, '-out', cert], { stdio: 'ignore' });
      certificate = { key: readFileSync(key, 'utf8'), cert: readFileSync(cert, 'utf8') };
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
  return certificate;
}

const HOP_HEADERS = ['content-length', 'transfer-encoding', 'connection', 'keep-alive'];
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function forward(req: IncomingMessage, upstream: URL, fault: Fault | undefined, body: Buffer): Promise<{ status: number; headers: OutgoingHttpHeaders; body: Buffer }> {
  const headers = { ...req.headers, host: upstream.host };
  if (fault?.ignoreRange) delete headers.range;
  return new Promise((resolve, reject) => {
    // A fresh connection each time: a pooled one the upstream is just closing
    // would fail the request and make the client ask again, shifting the plan.
    const out = httpRequest({ host: upstream.hostname, port: upstream.port, path: req.url, method: req.method, headers, agent: false }, (answer) => {
      const chunks: Buffer[] = [];
      answer.on('data', (chunk: Buffer) => chunks.push(chunk));
      answer.on('end', () => {
        const passed: OutgoingHttpHeaders = {};
        for (const [name, value] of Object.entries(answer.headers)) if (!HOP_HEADERS.includes(name)) passed[name] = value;
        resolve({ status: answer.statusCode ?? 502, headers: passed, body: Buffer.concat(chunks) });
      });
      answer.on('error', reject);
    });
    out.on('error', reject);
    out.end(body);
  });
}

function spoil(answer: { status: number; headers: OutgoingHttpHeaders; body: Buffer }, fault: Fault): void {
  if (fault.status !== undefined) {
    answer.status = fault.status;
    delete answer.headers['content-range'];
    if (fault.body === undefined) answer.body = Buffer.alloc(0);
  }
  if (fault.body !== undefined) {
    answer.body = Buffer.from(fault.body);
    answer.headers['content-type'] = fault.contentType ?? 'text/plain; charset=utf-8';
  }
  if (fault.etag === null) delete answer.headers.etag;
  else if (fault.etag !== undefined) answer.headers.etag = fault.etag;
  if (fault.contentRange !== undefined) answer.headers['content-range'] = fault.contentRange;
  if (fault.gzip) {
    answer.body = gzipSync(answer.body);
    answer.headers['content-encoding'] = 'gzip';
  }
  if (fault.shortBy) answer.body = answer.body.subarray(0, Math.max(0, answer.body.length - fault.shortBy));
  if (fault.longBy) answer.body = Buffer.concat([answer.body, Buffer.alloc(fault.longBy, 0x5a)]);
  Object.assign(answer.headers, fault.headers);
}

function drained(res: ServerResponse): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      res.off('drain', done);
      res.off('close', done);
      resolve();
    };
    res.on('drain', done);
    res.on('close', done);
  });
}

async function send(res: ServerResponse, answer: { status: number; headers: OutgoingHttpHeaders; body: Buffer }, fault: Fault | undefined): Promise<void> {
  const headers = { ...answer.headers };
  if (!fault?.shortBy && !fault?.longBy) headers['content-length'] = String(answer.body.length);
  res.writeHead(answer.status, headers);
  res.flushHeaders();
  const stop = Math.min(fault?.cutAt ?? Infinity, answer.body.length);
  const stallAt = fault?.stallAt ?? Infinity;
  for (let offset = 0; offset < stop || offset === stallAt; ) {
    if (offset === stallAt) {
      if (fault?.stallUntil) await fault.stallUntil();
      else if (fault?.stallMs !== undefined) await wait(fault.stallMs);
      else return;
      if (res.destroyed) return;
    }
    const end = Math.min(stop, offset + 65536, offset < stallAt ? stallAt : Infinity);
    if (end > offset && !res.write(answer.body.subarray(offset, end))) await drained(res);
    if (res.destroyed || end === offset) break;
    offset = end;
  }
  if (fault?.cutAt !== undefined && fault.cutAt < answer.body.length) {
    await fault.beforeCut?.();
    res.socket?.destroy();
  } else res.end();
}

export async function startFaultProxy(options: { upstream: string; https?: boolean; port?: number }): Promise<FaultProxy> {
  const upstream = new URL(options.upstream);
  const log: ProxiedRequest[] = [];
  let plan: FaultPlan | undefined;

  const handle = async (req: IncomingMessage, res: ServerResponse) => {
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const preflight = req.method === 'OPTIONS';
    const entry: ProxiedRequest = { method: req.method ?? 'GET', path: req.url ?? '/', range: req.headers.range, accept: req.headers.accept };
    const fault = preflight ? undefined : plan?.(entry, log.length);
    if (!preflight) log.push(entry);
    try {
      if (fault?.delayMs) await wait(fault.delayMs);
      const answer = await forward(req, upstream, fault, Buffer.concat(chunks));
      if (fault) spoil(answer, fault);
      entry.status = answer.status;
      await send(res, answer, fault);
    } catch {
      res.socket?.destroy();
    }
  };
  const server = options.https ? createHttpsServer(selfSignedCertificate(), handle) : createHttpServer(handle);
  // Idle client connections stay open until close(): one closed by a timeout
  // just as the browser reuses it makes the browser send the request again,
  // which counts as one more request for the plan.
  server.keepAliveTimeout = 0;
  await new Promise<void>((resolve) => server.listen(options.port ?? 0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `${options.https ? 'https' : 'http'}://127.0.0.1:${port}`,
    log,
    setPlan(next) {
      plan = next;
      log.length = 0;
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
