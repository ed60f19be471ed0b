// The service client against a real HTTP server.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { ServerResponse } from 'node:http';
import { startServiceTestServer, type ServiceTestServer } from '../testing/service-test-server';
import { serviceRequest } from './request';
import { combineSignals } from './signals';
import { checkHealth, checkLocalEngine, warmUp } from './health';
import { MESSAGE_INVALID, MESSAGE_NETWORK, MESSAGE_TIMEOUT } from './errors';

let server: ServiceTestServer;
let loopbackAlias: ServiceTestServer;
let replies: Array<(res: ServerResponse) => void>;

const reply = (status: number, body: unknown) => (res: ServerResponse) => server.json(res, status, body);

beforeAll(async () => {
  server = await startServiceTestServer();
  loopbackAlias = await startServiceTestServer(0, '127.0.0.2');
  const scripted = (_req: unknown, res: ServerResponse) => (replies.shift() ?? reply(200, { ok: true }))(res);
  for (const target of [server, loopbackAlias]) {
    target.route('GET', '/scripted', scripted);
    target.route('POST', '/scripted', scripted);
    target.route('POST', '/warm', scripted);
    target.route('GET', '/healthz', scripted);
  }
  server.route('GET', '/never', () => undefined);
  server.route('GET', '/text', (_req, res) => res.writeHead(200, { 'Content-Type': 'text/plain' }).end('fine'));
});
afterAll(async () => {
  await server.close();
  await loopbackAlias.close();
});
beforeEach(() => {
  replies = [];
  server.requests.length = 0;
  loopbackAlias.requests.length = 0;
});

async function failure(promise: Promise<unknown>) {
  try {
    await promise;
    return 'no failure';
  } catch (error) {
    const { name, message, status, transient } = error as { name: string; message: string; status?: number; transient?: boolean };
    return { name, message, status, transient };
  }
}

describe('serviceRequest', () => {
  it('retries a GET after 503 twice with pauses of 0.8 s and 1.6 s', async () => {
    replies = [reply(503, {}), reply(503, {}), reply(200, { value: 7 })];
    expect(await serviceRequest('/scripted', {}, server.url)).toEqual({ value: 7 });
    const [a, b, c] = server.requests.map((r) => r.at);
    expect(b - a).toBeGreaterThanOrEqual(790);
    expect(c - b).toBeGreaterThanOrEqual(1590);
  });

  it('raises the third 503 with its status, preferring the service detail', async () => {
    replies = [reply(503, {}), reply(503, {}), reply(503, { detail: 'GPU 正在启动' })];
    expect(await failure(serviceRequest('/scripted', {}, server.url))).toEqual({ name: 'ServiceError', message: 'GPU 正在启动', status: 503, transient: undefined });
    expect(server.requests).toHaveLength(3);
  });

  it.each([
    ['a POST', { method: 'POST', body: '{}' }, true],
    ['a GET with retry off', {}, false],
  ])('never retries %s', async (_name, init, retry) => {
    replies = [reply(503, {})];
    expect(await failure(serviceRequest('/scripted', init, server.url, 30_000, retry))).toMatchObject({ message: '服务请求失败（503），请稍后重试。', status: 503 });
    expect(server.requests).toHaveLength(1);
  });

  it.each<[string, () => Promise<unknown>, object, number]>([
    ['a time-out', () => serviceRequest('/never', {}, server.url, 150), { message: MESSAGE_TIMEOUT, transient: true, status: undefined }, 1],
    ['a 2xx answer that is not JSON', () => serviceRequest('/text', {}, server.url), { message: MESSAGE_INVALID, transient: false }, 1],
    ['a refused connection', () => serviceRequest('/x', {}, 'http://127.0.0.1:9'), { message: MESSAGE_NETWORK, transient: true }, 0],
    ['no address', () => serviceRequest('/x', {}, ''), { message: '请先填写重建服务地址，或选择已启动的本地算力。' }, 0],
  ])('maps %s', async (_name, run, expected, requests) => {
    expect(await failure(run())).toMatchObject(expected);
    expect(server.requests).toHaveLength(requests);
  });

  it('surfaces cancellation as the signal reason', async () => {
    const controller = new AbortController();
    const pending = failure(serviceRequest('/never', { signal: controller.signal }, server.url));
    setTimeout(() => controller.abort(new DOMException('用户取消', 'AbortError')), 50);
    expect(await pending).toMatchObject({ name: 'AbortError', message: '用户取消' });
    expect(await failure(serviceRequest('/never', { signal: controller.signal }, server.url))).toMatchObject({ name: 'AbortError' });
  });
});

describe('combineSignals', () => {
  it('follows the first cancelled source and times out with its own reason', async () => {
    const source = new AbortController();
    const joined = combineSignals([source.signal, source.signal, undefined]);
    source.abort();
    expect(joined.signal.reason).toBe(source.signal.reason);
    const limited = combineSignals([], 10);
    await new Promise((resolve) => limited.signal.addEventListener('abort', resolve));
    expect([limited.timedOut, limited.signal.reason.name, limited.signal.reason.message]).toEqual([true, 'TimeoutError', '请求超时']);
  });
});

describe('health and warm-up', () => {
  it('maps /healthz and never throws', async () => {
    replies = [reply(200, { ok: true, device: 'CPU', enhance: 1, serverless: 0, assist: 'yes', assist_vision: true, world: true })];
    expect(await checkHealth(server.url)).toEqual({ ok: true, device: 'CPU', enhance: true, serverless: false, assist: false, assist_vision: true, assist_search: false, world: true });
    replies = [reply(500, {})];
    expect((await checkHealth(server.url)).ok).toBe(false);
  });

  it('accepts only our local engine', async () => {
    replies = [reply(200, { engine: 'lumora-local-engine', phase: 'error', message: 'NO_GPU 没有可用的显卡' }), reply(200, { engine: 'other' })];
    expect(await checkLocalEngine(server.url)).toEqual({ phase: 'error', device: undefined, message: 'NO_GPU 没有可用的显卡' });
    expect(await checkLocalEngine(server.url)).toBeNull();
    expect(await checkLocalEngine('http://127.0.0.1:9')).toBeNull();
  });

  it('warms at most every 180 s, again after a failure, never on loopback addresses', async () => {
    const address = loopbackAlias.url;
    const t = 10_000_000;
    await warmUp(address, t);
    await warmUp(address, t + 10_000);
    expect(loopbackAlias.requests.map((r) => r.method + r.path)).toEqual(['POST/warm']);
    await warmUp(address, t + 180_000);
    expect(loopbackAlias.requests).toHaveLength(2);
    replies = [reply(500, {})];
    await warmUp(address, t + 400_000);
    await warmUp(address, t + 401_000);
    expect(loopbackAlias.requests).toHaveLength(4);
    await warmUp(server.url, t + 999_000);
    expect(server.requests).toHaveLength(0);
  });
});
