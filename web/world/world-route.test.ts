import { describe, expect, it } from 'vitest';
import { ROUTE_KEY, WorldRouter, type RouteServices } from './world-route';

const HOST = 'https://files.test/';

function router(answer: () => Promise<Response>, stored: string | null = null) {
  const session = new Map<string, string>(stored ? [[ROUTE_KEY, stored]] : []);
  const probes: RequestInit[] = [];
  const services: RouteServices = {
    siteOrigin: () => 'https://site.test',
    fetch: ((_url: string, init: RequestInit) => (probes.push(init), answer())) as typeof fetch,
    session: () => ({ getItem: (k: string) => session.get(k) ?? null, setItem: (k: string, v: string) => void session.set(k, v) }) as Storage,
  };
  const r = new WorldRouter(services);
  r.learnFileHost('https://files.test');
  return { r, probes, session };
}

describe('world file route', () => {
  it.each([
    ['an OK answer', () => Promise.resolve(new Response('x', { status: 206 })), 'direct'],
    ['a refusal', () => Promise.resolve(new Response('', { status: 403 })), 'relay'],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), 'relay'],
  ])('one probe with a range decides on %s, for the session', async (_name, answer, route) => {
    const { r, probes, session } = router(answer);
    const [a, b] = await Promise.all([r.choose(`${HOST}w/thumb.jpg`), r.choose(`${HOST}w/100k.spz`)]);
    expect([a, b]).toEqual([route, route]);
    expect(probes).toHaveLength(1);
    expect(probes[0]).toMatchObject({ headers: { Range: 'bytes=0-1023' }, cache: 'no-store' });
    expect(session.get(ROUTE_KEY)).toBe(route);
  });

  it('decides nothing for a URL elsewhere, and takes a stored route without probing', async () => {
    const { r, probes } = router(() => Promise.resolve(new Response('')));
    expect(await r.choose('https://other.test/x.jpg')).toBeNull();
    expect(await router(() => Promise.reject(new Error()), 'relay').r.choose('https://other.test/x')).toBe('relay');
    expect(probes).toEqual([]);
  });

  it('rewrites only file-host URLs, and only in relay mode', async () => {
    const { r, session } = router(() => Promise.resolve(new Response('ok')));
    await r.choose(`${HOST}w/a.jpg`);
    expect(r.relay(`${HOST}w/a.jpg`)).toBe(`${HOST}w/a.jpg`);
    r.forceRelay();
    expect(session.get(ROUTE_KEY)).toBe('relay');
    expect(r.relay(`${HOST}w/a.spz?sig=1`)).toBe('https://site.test/world-file/w/a.spz?sig=1');
    expect(r.relay('https://files.test.evil/w/a.spz')).toBe('https://files.test.evil/w/a.spz');
    expect(r.relay(undefined)).toBeUndefined();
  });

  it('learns a file host the service names, and relays its URLs too', async () => {
    const { r } = router(() => Promise.resolve(new Response('', { status: 403 })));
    const other = 'http://10.0.0.7:9001/';
    expect(await r.choose(`${other}worlds/w/t.jpg`, 'http://10.0.0.7:9001')).toBe('relay');
    expect(r.relay(`${other}worlds/w/a.spz?sig=1`)).toBe('https://site.test/world-file/worlds/w/a.spz?sig=1');
  });
});
