// The panel's pure rules: status words, summary and clipboard text, the time
// limit, the stored world list and the world cache check.
import { describe, expect, it } from 'vitest';
import { CANCELLED_TEXT, failure, ok, resultsText, running, summaryText, TimeLimitError, warn, withLimit, type CheckResult } from './result';
import { finishedWorlds, INVALID_WORLD_LIST, worldsCheck, type FinishedWorld } from './worlds';

const idle: CheckResult = { state: 'idle', text: '' };
const bad: CheckResult = { state: 'fail', text: 'x' };

describe('summary and copied text', () => {
  it.each([
    ['checks still running', [ok('a'), running(), undefined], [undefined], '2 项正在检查'],
    ['an idle check counts as checking', [idle, ok('a')], [running('1 / 9')], '1 项正在检查'],
    ['actions running once the checks are done', [ok('a'), warn('b')], [running(), running(), undefined], '2 项正在执行'],
    ['warnings and failures of checks and actions', [ok('a'), warn('b')], [bad, warn(CANCELLED_TEXT)], '3 项需要处理'],
    ['all ok, actions never run', [ok('a'), ok('b')], [undefined], '全部就绪'],
  ])('%s', (_name, checks, actions, expected) => {
    expect(summaryText(checks, actions)).toBe(expected);
  });

  it('writes the title, one line per item with its status word and the summary', () => {
    const text = resultsText(
      [
        { label: '本机引擎', result: ok('网页版不使用本机引擎') },
        { label: '视频导出', result: warn('VideoEncoder 不可用') },
        { label: '测试ziv', result: undefined },
      ],
      '1 项需要处理',
    );
    expect(text).toBe(['演示自检', '本机引擎 · 就绪 · 网页版不使用本机引擎', '视频导出 · 需处理 · VideoEncoder 不可用', '测试ziv · 未检查 · 未执行', '1 项需要处理'].join('\n'));
  });

  it.each([
    [new Error('本机端口未返回引擎状态'), '本机端口未返回引擎状态'],
    [new Error(''), '检查失败'],
    ['a string', '检查失败'],
    [null, '检查失败'],
  ])('a thrown %o fails with its own message or the generic one', (error, text) => {
    expect(failure(error)).toEqual({ state: 'fail', text });
  });
});

describe('time limit', () => {
  it('settles when the work ignores its signal, and aborts that signal', async () => {
    let seen: AbortSignal | undefined;
    const never = (signal: AbortSignal) => ((seen = signal), new Promise<never>(() => undefined));
    await expect(withLimit(never, 20)).rejects.toBeInstanceOf(TimeLimitError);
    expect(seen?.aborted).toBe(true);
  });

  it('passes results and errors through, and follows an outer abort', async () => {
    await expect(withLimit(async () => 7, 1000)).resolves.toBe(7);
    await expect(withLimit(async () => Promise.reject(new Error('boom')), 1000)).rejects.toThrow('boom');
    const outer = new AbortController();
    const pending = withLimit(() => new Promise<never>(() => undefined), 60_000, outer.signal);
    outer.abort(new Error('closed'));
    await expect(pending).rejects.toThrow('closed');
  });
});

const world = (id: string, files: Record<string, string>, collider?: string) => ({ id, model: 'm', splats: files, ...(collider ? { collider } : {}) });
const task = (started: number, w: object, extra: object = {}) => ({ status: 'done', started, world: w, ...extra });

describe('stored worlds', () => {
  it.each(['[]', '[1]', '7', '"text"', 'null', '{broken'])('a list that is not a JSON object (%s) is refused', (stored) => {
    expect(() => finishedWorlds(stored)).toThrow(INVALID_WORLD_LIST);
  });

  it('keeps finished worlds with files and a start time, newest first', () => {
    const stored = JSON.stringify({
      a: task(1, world('wa', { '100k': 'http://h/a.spz' })),
      b: task(3, world('wb', { '100k': 'http://h/b.spz' })),
      pending: { ...task(5, world('wp', {})), status: 'pending' },
      noTime: { ...task(0, world('wn', {})), started: 'soon' },
      noSplats: task(6, { id: 'ws' }),
      noWorld: { status: 'done', started: 7 },
    });
    expect(finishedWorlds(stored).map((w) => w.jobId)).toEqual(['b', 'a']);
    expect(finishedWorlds(null)).toEqual([]);
  });
});

/** Cache Storage with one cache holding the given keys. */
function fakeCaches(name: string | null, keys: string[]): CacheStorage {
  const cache = { match: async (key: string) => (keys.includes(key) ? new Response('') : undefined) } as unknown as Cache;
  return { has: async (n: string) => n === name, open: async () => cache } as unknown as CacheStorage;
}

describe('the worlds check', () => {
  const files = { '100k': 'http://h/w/100k.spz?sig=1', '500k': 'http://h/w/500k.spz?sig=1', full_res: 'http://h/w/full.spz?sig=1' };
  const newest = (extra: Partial<FinishedWorld> = {}, collider: string | null = 'http://h/w/c.glb?sig=1'): FinishedWorld[] => [
    { jobId: 'j', started: 2, demo: false, world: world('w', files, collider ?? undefined) as FinishedWorld['world'], ...extra },
    { jobId: 'k', started: 1, demo: false, world: world('v', files) as FinishedWorld['world'] },
  ];
  const key = (url: string) => url.split('?')[0];

  it.each([
    ['no world', [], fakeCaches(null, []), '100k', { state: 'warn', text: '0 个已完成世界' }],
    ['a demo', newest({ demo: true }), fakeCaches(null, []), '100k', { state: 'warn', text: '2 个已完成世界 · 最近为演示场景' }],
    ['no files', [{ ...newest()[0], world: world('w', {}) as FinishedWorld['world'] }], fakeCaches(null, []), '100k', { state: 'warn', text: '1 个已完成世界 · 最近世界缺少场景文件' }],
    ['no Cache Storage', newest(), undefined, '100k', { state: 'warn', text: '2 个已完成世界 · Cache Storage 不可用' }],
    ['no world cache yet', newest(), fakeCaches(null, []), '100k', { state: 'warn', text: '2 个已完成世界 · 最近文件 0 / 4 已缓存 · 首次进入未就绪' }],
    ['first file and collider cached', newest(), fakeCaches('lm-world-v1', ['http://h/w/100k.spz', 'http://h/w/c.glb']), '100k', { state: 'ok', text: '2 个已完成世界 · 最近文件 2 / 4 已缓存 · 首次进入已就绪' }],
    ['the collider missing', newest(), fakeCaches('lm-world-v1', ['http://h/w/100k.spz']), '100k', { state: 'warn', text: '2 个已完成世界 · 最近文件 1 / 4 已缓存 · 首次进入未就绪' }],
    ['a world without collider', newest({}, null), fakeCaches('lm-world-v1', ['http://h/w/500k.spz']), '500k', { state: 'ok', text: '2 个已完成世界 · 最近文件 1 / 3 已缓存 · 首次进入已就绪' }],
    ['the other start quality cached', newest({}, null), fakeCaches('lm-world-v1', ['http://h/w/100k.spz']), '500k', { state: 'warn', text: '2 个已完成世界 · 最近文件 1 / 3 已缓存 · 首次进入未就绪' }],
  ] as const)('%s', async (_name, worlds, caches, start, expected) => {
    expect(await worldsCheck(worlds as FinishedWorld[], { caches, key }, start)).toEqual(expected);
  });
});
