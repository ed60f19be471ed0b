import { describe, expect, it } from 'vitest';
import { estimateWorldProgress, expectedWorldSeconds, formatWorldTime, worldStageIndex } from './world-models';
import { cssImage, httpUrl, normaliseWorld, worldHasFiles } from './world-record';
import { readWorldModel } from './world-tasks';

describe('world records from service answers', () => {
  it('reads the nested shape first and the flat shape second', () => {
    const world = normaliseWorld(
      {
        world_id: 'w9',
        model: 'marble-1.1-plus',
        caption: 'flat',
        thumbnail: 'https://f.test/flat.jpg',
        splats: { '100k': 'https://f.test/a.spz', '500k': 'https://f.test/b.spz' },
        assets: {
          caption: '黄昏的街道',
          imagery: { pano_url: '/world-file/w9/pano.jpg' },
          splats: { spz_urls: { '500k': 'https://f.test/c.spz' }, semantics_metadata: { metric_scale_factor: 1.5, ground_plane_offset: 0.2 } },
          mesh: { collider_mesh_url: 'https://f.test/c.glb' },
        },
        world_marble_url: 'https://f.test/view',
        metric_scale: 9,
        file_host: 'https://f.test',
        links_expire_at: 1_700_000_000,
      },
      'marble-1.1',
      'http://svc.test:8000',
    );
    expect(world).toEqual({
      id: 'w9',
      model: 'marble-1.1-plus',
      caption: '黄昏的街道',
      thumbnail: 'https://f.test/flat.jpg',
      pano: 'http://svc.test:8000/world-file/w9/pano.jpg',
      marbleUrl: 'https://f.test/view',
      splats: { '100k': 'https://f.test/a.spz', '500k': 'https://f.test/c.spz' },
      collider: 'https://f.test/c.glb',
      metricScale: 1.5,
      groundOffset: 0.2,
      fileHost: 'https://f.test/',
      linksExpireAt: 1_700_000_000_000,
    });
  });

  it.each([
    ['javascript:alert(1)', undefined],
    ['data:image/png;base64,AAAA', undefined],
    ['blob:https://f.test/x', undefined],
    ['//evil.test/x.jpg', 'https://evil.test/x.jpg'],
    ['https://f.test/a b.jpg', 'https://f.test/a%20b.jpg'],
    ['', undefined],
  ])('keeps %s only as an http(s) URL', (value, expected) => {
    expect(httpUrl(value, 'https://svc.test')).toBe(expected);
    const world = normaliseWorld({ id: 'w', thumbnail: value, marble_url: value, splats: { '100k': value } }, 'bogus', 'https://svc.test');
    expect(world?.thumbnail).toBe(expected);
    expect(world?.marbleUrl).toBe(expected);
    expect(worldHasFiles(world)).toBe(expected !== undefined);
  });

  it('has no world without an id, and takes the task model for an unknown one', () => {
    expect(normaliseWorld({ splats: { '100k': 'https://f.test/a.spz' } }, 'marble-1.1')).toBeNull();
    expect(normaliseWorld({ id: 'w', model: 'other' }, 'marble-1.1')?.model).toBe('marble-1.1');
  });

  it('writes a poster URL into CSS with its quotes escaped', () => {
    expect(cssImage('blob:x"), url("https://evil.test')).toBe('url("blob:x%22), url(%22https://evil.test")');
    expect(cssImage(undefined)).toBe('none');
  });
});

describe('progress and choices', () => {
  const task = (seconds: number, model = 'marble-1.0-draft', demo = false, expectedSeconds?: number) => ({ status: 'pending', started: 0, model, demo, expectedSeconds, at: seconds * 1000 });

  it.each([
    [task(0), 0],
    [task(10), 0.45],
    [task(20), 0.9],
    [task(30, 'marble-1.0-draft', false, 60), 0.45],
    [task(-5), 0],
    [task(8, 'x', true), 0.45],
    [task(150, 'unknown'), 0.45],
  ])('estimates progress', (t, expected) => {
    expect(estimateWorldProgress(t, t.at)).toBeCloseTo(expected, 6);
  });

  it('creeps towards 0.97 after the expected time without reaching it, and is 1 when done', () => {
    const late = [2, 3, 5].map((r) => estimateWorldProgress(task(0), 20_000 * r));
    expect(late[0]).toBeGreaterThan(0.9);
    expect(late[1]).toBeGreaterThan(late[0]);
    expect(late[2]).toBeLessThan(0.97);
    expect(estimateWorldProgress({ ...task(0), status: 'done' }, 0)).toBe(1);
    expect(expectedWorldSeconds({ model: 'marble-1.1', demo: true })).toBe(16);
  });

  it.each([
    [0, 0],
    [0.12, 1],
    [0.5, 2],
    [0.8, 3],
    [0.99, 3],
    [1, 0],
  ])('stage of progress %s is %s', (progress, stage) => {
    expect(worldStageIndex(progress)).toBe(stage);
  });

  it.each([
    [0, '0:00'],
    [65.9, '1:05'],
    [600, '10:00'],
  ])('writes %s s as %s', (seconds, written) => {
    expect(formatWorldTime(seconds)).toBe(written);
  });

  it.each([
    ['marble-1.0-draft', 'marble-1.0-draft'],
    ['marble-2', 'marble-1.1'],
    [null, 'marble-1.1'],
  ])('a stored model %s reads as %s', (stored, model) => {
    expect(readWorldModel({ getItem: () => stored }, 'k', 'marble-1.1')).toBe(model);
  });
});
