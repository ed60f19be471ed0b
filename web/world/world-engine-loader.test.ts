import { afterEach, describe, expect, it } from 'vitest';
import { firstWorldFile, loadWorldEngine, worldEngineAssets } from './world-engine-loader';

const w = globalThis as unknown as Record<string, unknown>;

afterEach(() => {
  delete w.window;
  delete w.__THREE__;
});

describe('loading the explorer engine', () => {
  it('imports once while it loads, hides the page’s scene-library mark meanwhile, and tries again after a failure', async () => {
    w.window = globalThis;
    w.__THREE__ = '178';
    const seen: unknown[] = [];
    let fail = true;
    const importer = async (url: string) => {
      seen.push([url, '__THREE__' in w]);
      if (fail) throw new Error('net::ERR_FAILED');
      return { version: 'x' };
    };
    const first = loadWorldEngine(importer);
    expect(loadWorldEngine(importer)).toBe(first);
    await expect(first).rejects.toThrow('漫游引擎没能载入，请检查网络后重试。（net::ERR_FAILED）');
    expect(w.__THREE__).toBe('178');
    fail = false;
    const second = loadWorldEngine(importer);
    await expect(second).resolves.toEqual({ version: 'x' });
    expect(loadWorldEngine(importer)).toBe(second);
    expect(seen).toEqual([
      ['/world/engine.js?v=3', false],
      ['/world/engine.js?v=3', false],
    ]);
  });
});

describe('what the engine loads', () => {
  const world = { id: 'w', model: 'marble-1.1', splats: { '500k': 'https://f.test/5.spz', full_res: 'https://f.test/f.spz' }, collider: 'https://f.test/c.glb', metricScale: 2 };

  it.each([
    ['100k', 'https://f.test/5.spz'],
    ['500k', 'https://f.test/5.spz'],
  ] as const)('starts from the %s file or the nearest other', (start, url) => {
    expect(firstWorldFile({ ...world, splats: { ...world.splats, ...(start === '100k' ? {} : { '100k': 'https://f.test/1.spz' }) } }, start)).toBe(url);
  });

  it('describes a generated world and a demo of the work’s own scene', () => {
    expect(worldEngineAssets(world, undefined)).toMatchObject({ splats: world.splats, format: 'spz', collider: world.collider, metricScale: 2, coordinate: 'opencv' });
    const demo = { id: 'demo-1', model: 'marble-1.1', splats: {}, demo: true };
    expect(worldEngineAssets(demo, { url: 'blob:x', format: 'splat' })).toEqual({ splats: { '500k': 'blob:x' }, format: 'splat', coordinate: 'opencv' });
    expect(worldEngineAssets(demo, undefined)).toBeNull();
  });
});
