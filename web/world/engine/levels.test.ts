import { describe, expect, it } from 'vitest';
import { availableLevels, fileNameOf, formatOf, planLevels, resolveLevel } from './levels';

const ALL = { '100k': 'a.spz', '500k': 'b.spz', full_res: 'c.spz' };

describe('detail levels', () => {
  it.each([
    [{ full_res: 'c.spz' }, '100k', 2],
    [{ full_res: 'c.spz' }, undefined, 2],
    [ALL, '500k', 1],
    [ALL, 'ultra', 0],
    [{ '100k': 'a', full_res: 'c' }, '500k', 0],
    [{ '500k': 'b', full_res: 'c' }, '100k', 1],
    [{ '100k': '', '500k': 'b' }, 'full_res', 1],
    [{}, 'full_res', -1],
  ])('resolves %j wanting %s to level %i', (splats, wanted, expected) => {
    expect(resolveLevel(availableLevels(splats), wanted)).toBe(expected);
  });

  it.each([
    ['https://x/w/a.PLY?sig=1#f', undefined, 'ply'],
    ['https://x/w/a.ksplat', undefined, 'ksplat'],
    ['https://x/w/a.bin', undefined, 'spz'],
    ['https://x/w/noext?x=a.ply', undefined, 'spz'],
    ['https://x/w/a.ply', 'splat', 'splat'],
    ['https://x/w/a.ply', 'weird', 'ply'],
  ])('reads the file type of %s (declared %s) as %s', (url, declared, expected) => {
    expect(formatOf(url, declared)).toBe(expected);
  });

  it('names the file by its last path segment without query', () => {
    expect(fileNameOf('https://x/w/world_500k.spz?sig=abc')).toBe('world_500k.spz');
  });

  it.each([
    ['goal only', { quality: 'full_res' }, [], { goal: 2, cap: 2, first: 0 }],
    ['cached 500k is shown first', { quality: 'full_res', startQuality: '100k' }, [1], { goal: 2, cap: 2, first: 1 }],
    ['the best cached level up to the goal wins', { quality: 'full_res' }, [1, 2], { goal: 2, cap: 2, first: 2 }],
    ['cached levels above the goal do not count', { quality: '500k' }, [2], { goal: 1, cap: 2, first: 0 }],
    ['start is never above the goal', { quality: '100k', startQuality: 'full_res' }, [], { goal: 0, cap: 2, first: 0 }],
  ])('plans start-up: %s', async (_name, wish, cached, expected) => {
    const plan = await planLevels([0, 1, 2], { ...wish, autoQuality: true }, async (l) => cached.includes(l));
    expect(plan).toEqual(expected);
  });

  it('caps at the goal without automatic quality', async () => {
    expect(await planLevels([0, 1, 2], { quality: '500k', autoQuality: false }, async () => false)).toEqual({
      goal: 1,
      cap: 1,
      first: 0,
    });
  });
});
