// The "本机引擎" result read from a real HTTP answer on a local port: only the
// engine's own healthy body is ok, every other answer a warning with the way out.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ENGINE_NOT_ANSWERING, localEngineCheck } from './local-engine';

interface Answer {
  status: number;
  body: string;
}

let server: Server;
let address: string;
let answer: Answer;

beforeAll(async () => {
  server = createServer((_req, res) => res.writeHead(answer.status, { 'content-type': 'application/json' }).end(answer.body));
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  address = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise((done) => server.close(done)));

const engine = (fields: object) => JSON.stringify({ engine: 'lumora-local-engine', ...fields });

describe('local engine check', () => {
  it.each([
    ['ready with its device', { status: 200, body: engine({ phase: 'ready', device: 'RTX 4070' }) }, { state: 'ok', text: '已就绪 · RTX 4070' }],
    ['still loading, no device named', { status: 200, body: engine({ phase: 'loading' }) }, { state: 'warn', text: '尚未就绪 · 显卡未知' }],
    ['an error status', { status: 503, body: engine({ phase: 'ready' }) }, { state: 'warn', text: ENGINE_NOT_ANSWERING }],
    ['another program on the port', { status: 200, body: JSON.stringify({ engine: 'other' }) }, { state: 'warn', text: ENGINE_NOT_ANSWERING }],
    ['a body that is not JSON', { status: 200, body: '<html>' }, { state: 'warn', text: ENGINE_NOT_ANSWERING }],
  ])('%s', async (_name, given, expected) => {
    answer = given;
    expect(await localEngineCheck(address, new AbortController().signal)).toEqual(expected);
  });

  it('warns with the way out when nothing listens', async () => {
    const closed = createServer();
    await new Promise<void>((done) => closed.listen(0, '127.0.0.1', done));
    const port = (closed.address() as AddressInfo).port;
    await new Promise((done) => closed.close(done));
    expect(await localEngineCheck(`http://127.0.0.1:${port}`, new AbortController().signal)).toEqual({ state: 'warn', text: ENGINE_NOT_ANSWERING });
  });
});
