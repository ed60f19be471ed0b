// The service address on start and the health check, against a real HTTP
// service answering /healthz.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLOUD_SERVICE_ADDRESS } from '../../service/build-settings';

let server: Server;
let serviceAddress = '';
/** When set, /healthz requests wait here until the test answers them. */
let held: Array<(body: object) => void> | null = null;

beforeAll(async () => {
  server = createServer((_req, res) => {
    const answer = (body: object) => {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify(body));
    };
    if (held) held.push(answer);
    else answer({ ok: true, device: 'RTX 4090', world: true });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  serviceAddress = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

let stored: Map<string, string>;

beforeEach(() => {
  vi.resetModules();
  vi.unstubAllGlobals();
  held = null;
  stored = new Map();
  vi.stubGlobal('localStorage', {
    getItem: (k: string) => stored.get(k) ?? null,
    setItem: (k: string, v: string) => void stored.set(k, v),
    removeItem: (k: string) => void stored.delete(k),
  });
});

async function startOn(hostname: string, storedSource: string | null, storedAddress: string | null) {
  vi.stubGlobal('location', { hostname, protocol: 'http:' });
  if (storedSource !== null) stored.set('nelva-source-v3', storedSource);
  if (storedAddress !== null) stored.set('nelva-backend-v3', storedAddress);
  const connection = await import('./service-connection');
  connection.startServiceConnection();
  return connection;
}

describe('service address on start', () => {
  it.each([
    ['a deployed page always uses the built-in cloud', 'lumora.example', 'local', 'SERVICE', CLOUD_SERVICE_ADDRESS, 'beam'],
    ['a development page keeps a known source and its address', '127.0.0.1', 'local', 'SERVICE', 'SERVICE', 'local'],
    ['an unknown stored source resets to the built-in cloud', 'localhost', 'other', 'SERVICE', CLOUD_SERVICE_ADDRESS, 'beam'],
    ['no stored source resets to the built-in cloud', 'localhost', null, 'SERVICE', CLOUD_SERVICE_ADDRESS, 'beam'],
  ])('%s', async (_name, hostname, source, address, expectedAddress, expectedSource) => {
    const resolve = (a: string) => (a === 'SERVICE' ? serviceAddress : a);
    const { serviceConnectionStore } = await startOn(hostname, source, resolve(address));
    expect(serviceConnectionStore.get()).toMatchObject({ address: resolve(expectedAddress), source: expectedSource });
    expect(stored.get('nelva-source-v3')).toBe(expectedSource);
    expect(stored.get('nelva-backend-v3')).toBe(resolve(expectedAddress));
    // Let a check of our server finish so it cannot reach the next test.
    if (resolve(expectedAddress) === serviceAddress) await vi.waitFor(() => expect(serviceConnectionStore.get().health).toBe('ok'));
  });
});

describe('health check', () => {
  it('reports ok with the device and flags, and only the newest answer counts', async () => {
    const requests: Array<(body: object) => void> = [];
    held = requests;
    const { serviceConnectionStore, checkService } = await startOn('127.0.0.1', 'local', serviceAddress);
    expect(serviceConnectionStore.get().health).toBe('checking');
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    const newest = checkService();
    await vi.waitFor(() => expect(requests).toHaveLength(2));
    requests[1]({ ok: true, device: 'RTX 4090', assist: true, world: true });
    await newest;
    expect(serviceConnectionStore.get()).toMatchObject({ health: 'ok', device: 'RTX 4090', assist: true, world: true });
    requests[0]({ ok: false });
    await new Promise((r) => setTimeout(r, 100));
    expect(serviceConnectionStore.get().health).toBe('ok');
  });

  it('without an address the health is unknown', async () => {
    const { serviceConnectionStore } = await startOn('127.0.0.1', 'local', '');
    expect(serviceConnectionStore.get()).toMatchObject({ address: '', health: 'unknown', world: false });
  });

  it('a typed address is normalised, stored for the source and checked; a bad one keeps the old', async () => {
    const connection = await startOn('127.0.0.1', 'local', serviceAddress);
    connection.applyServiceAddress(`  ${serviceAddress}/// `);
    expect(stored.get('nelva-source-url-local')).toBe(serviceAddress);
    expect(() => connection.applyServiceAddress('ftp://x')).toThrow('后端地址只支持 HTTP / HTTPS，不能包含密钥、查询参数或片段。');
    expect(connection.serviceConnectionStore.get().address).toBe(serviceAddress);
    connection.selectServiceSource('beam');
    expect(connection.serviceConnectionStore.get()).toMatchObject({ source: 'beam', address: CLOUD_SERVICE_ADDRESS });
    connection.selectServiceSource('local');
    expect(connection.serviceConnectionStore.get()).toMatchObject({ source: 'local', address: serviceAddress });
    await vi.waitFor(() => expect(connection.serviceConnectionStore.get().health).toBe('ok'));
  });
});
