import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { reverseGeocode } from './geocode';
import { startServiceTestServer, type ServiceTestServer } from '../../testing/service-test-server';

let server: ServiceTestServer;
let answer: { status: number; body: unknown };

beforeAll(async () => {
  server = await startServiceTestServer();
  server.route('GET', '/data/reverse-geocode-client', (_req, res) => server.json(res, answer.status, answer.body));
});
afterAll(() => server.close());

describe('reverseGeocode', () => {
  it.each<[string, number, unknown, string | undefined]>([
    ['joins names and drops duplicates', 200, { countryName: '日本', countryCode: 'JP', principalSubdivision: ' 东京都 ', city: '东京都', locality: '涩谷区' }, '日本 · 东京都 · 涩谷区'],
    ['leaves out the country in China', 200, { countryName: '中国', countryCode: 'CN', principalSubdivision: '广东省', city: '深圳市', locality: '' }, '广东省 · 深圳市'],
    ['gives an empty text without names', 200, {}, ''],
    ['gives nothing on a failure', 500, { detail: 'x' }, undefined],
  ])('%s', async (_name, status, body, expected) => {
    answer = { status, body };
    expect(await reverseGeocode(22.28, 114.16, server.url)).toBe(expected);
    const query = new URL(server.requests.at(-1)!.path, 'http://x').searchParams;
    expect([query.get('latitude'), query.get('longitude'), query.get('localityLanguage')]).toEqual(['22.28', '114.16', 'zh-Hans']);
  });
});
