import { describe, expect, it } from 'vitest';
import { ServiceError } from '../service/errors';
import {
  LOST_SUBMISSION,
  MAX_TASKS,
  NO_FILES,
  NO_OPERATION_ID,
  OPERATION_GONE,
  TASKS_KEY,
  TOKEN_EXPIRED,
  WorldTasks,
  type WorldNetwork,
  type WorldTask,
} from './world-tasks';

type Loose = Record<string, unknown>;
type Answer = Loose | Error | Promise<Loose>;

const WORK = { job_id: 'job1', backend_url: 'http://svc.test' };
const FILES = { id: 'w1', assets: { splats: { spz_urls: { '100k': 'http://files.test/w1/100k.spz' } } } };

/** A world-task flow on a clock only the test moves, with scripted answers. */
function harness(answers: Partial<Record<keyof WorldNetwork, Answer[]>> = {}) {
  const calls: string[] = [];
  const stored = new Map<string, string>();
  const timers: { at: number; run: () => void }[] = [];
  const prefetched: string[] = [];
  let now = 1_000_000;
  const answer = (kind: keyof WorldNetwork, detail: string) => {
    calls.push(`${kind} ${detail}`);
    const next = answers[kind]?.shift() ?? new ServiceError('no answer scripted', { status: 500 });
    return next instanceof Error ? Promise.reject(next) : Promise.resolve(next);
  };
  const tasks = new WorldTasks({
    network: {
      generate: (_b, body) => answer('generate', body.request_id),
      lookup: (_b, requestId) => answer('lookup', requestId),
      operation: (_b, id) => answer('operation', id),
      world: (_b, id, _j, refresh) => answer('world', `${id}${refresh ? ' refresh' : ''}`),
    },
    storage: () => ({ getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => void stored.set(k, v) }),
    now: () => now,
    setTimer: (run, ms) => timers.push({ at: now + ms, run }),
    clearTimer: () => undefined,
    hidden: () => false,
    address: () => 'http://current.test',
    requestId: () => 'req_00112233445566778899aabbccddeeff',
    prefetch: (world) => void prefetched.push(world.id),
  });
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return {
    tasks,
    calls,
    stored,
    timers,
    prefetched,
    advance: (ms: number) => (now += ms),
    get now() {
      return now;
    },
    /** Runs the due timers, then lets their polls finish. */
    async tick(ms: number) {
      now += ms;
      for (const timer of timers.splice(0).filter((t) => (t.at <= now ? true : (timers.push(t), false)))) timer.run();
      for (let i = 0; i < 5; i++) await settle();
    },
    task: () => tasks.get('job1') as WorldTask,
  };
}

const status = (code: number) => new ServiceError(`status ${code}`, { status: code });
const network = () => new ServiceError('无法连接后端', { transient: true });

describe('starting a world', () => {
  it('sends the request id, keeps the task pending and attaches the operation id', async () => {
    const h = harness({ generate: [{ operation_id: 'op1' }] });
    const task = await h.tasks.start(WORK, { model: 'marble-1.1', prompt: '  黄昏  ', demo: false });
    expect(task).toMatchObject({ jobId: 'job1', base: 'http://svc.test', operationId: 'op1', requestId: 'req_00112233445566778899aabbccddeeff', prompt: '黄昏', status: 'pending' });
    expect(JSON.parse(h.stored.get(TASKS_KEY)!).job1.operationId).toBe('op1');
  });

  it.each([
    ['a timeout', network()],
    ['a 502 gateway error', status(502)],
    ['a 503', status(503)],
    ['a 504', status(504)],
  ])('keeps the task after %s and finds the same operation through the request id', async (_name, failure) => {
    const h = harness({ generate: [failure], lookup: [{ operation_id: 'op7' }], operation: [{ done: false, status: 'RUNNING' }] });
    const task = await h.tasks.start(WORK, { model: 'marble-1.1', demo: false });
    expect(task).toMatchObject({ status: 'pending', operationId: '' });
    const unsubscribe = h.tasks.subscribe(() => undefined);
    await h.tick(600);
    expect(h.calls).toEqual(['generate req_00112233445566778899aabbccddeeff', 'lookup req_00112233445566778899aabbccddeeff', 'operation op7']);
    expect(h.task()).toMatchObject({ operationId: 'op7', checkedAt: h.now, status: 'pending' });
    unsubscribe();
  });

  it.each([
    ['a refusal with a status', { generate: [status(400)] }, 'status 400'],
    ['an answer without an operation id', { generate: [{}] }, NO_OPERATION_ID],
  ])('removes the task after %s and passes the error on', async (_name, answers, message) => {
    const h = harness(answers);
    await expect(h.tasks.start(WORK, { model: 'marble-1.1', demo: false })).rejects.toThrow(message);
    expect(h.task()).toBeNull();
  });

  it('never looks the submission up while its start call is still out', async () => {
    let answerStart: (a: Loose) => void = () => undefined;
    const h = harness({ generate: [new Promise<Loose>((r) => (answerStart = r))], operation: [{ status: 'RUNNING' }] });
    const starting = h.tasks.start(WORK, { model: 'marble-1.1', demo: false });
    h.tasks.subscribe(() => undefined);
    await h.tick(600);
    await h.tick(4000);
    expect(h.calls).toEqual(['generate req_00112233445566778899aabbccddeeff']);
    answerStart({ id: 'op2' });
    expect((await starting).operationId).toBe('op2');
  });

  it('a late start answer does not overwrite a newer task of the same work', async () => {
    let answerStart: (a: Loose) => void = () => undefined;
    const h = harness({ generate: [new Promise<Loose>((r) => (answerStart = r))] });
    const starting = h.tasks.start(WORK, { model: 'marble-1.1', demo: false });
    h.tasks.discard('job1');
    await h.tasks.start(WORK, { model: 'marble-1.1', demo: true });
    answerStart({ operation_id: 'late' });
    await starting;
    expect(h.task()).toMatchObject({ demo: true });
    expect(h.task().operationId).toMatch(/^demo-/);
  });
});

describe('polling', () => {
  async function pendingWith(answers: Partial<Record<keyof WorldNetwork, Answer[]>>) {
    const h = harness({ generate: [{ operation_id: 'op1' }], ...answers });
    await h.tasks.start(WORK, { model: 'marble-1.1', demo: false });
    h.tasks.subscribe(() => undefined);
    return h;
  }

  it('finishes with the world, fetching it when the operation carries only its id, and prefetches it', async () => {
    const h = await pendingWith({ operation: [{ done: true, metadata: { world_id: 'w1' } }], world: [{ world: FILES }] });
    await h.tick(600);
    expect(h.task()).toMatchObject({ status: 'done', world: { id: 'w1', splats: { '100k': 'http://files.test/w1/100k.spz' } } });
    expect(h.calls.slice(1)).toEqual(['operation op1', 'world w1']);
    expect(h.prefetched).toEqual(['w1']);
  });

  it.each([
    ['error text', { done: true, error: '排队失败' }, '排队失败'],
    ['error object', { error: { message: '模型忙' } }, '模型忙'],
    ['error without text', { error: { code: 3 } }, '生成失败'],
    ['FAILED status', { metadata: { progress: { status: 'failed' } } }, '生成失败'],
    ['no splat files', { done: true, response: { id: 'w1', splats: { '100k': 'javascript:alert(1)' } } }, NO_FILES],
  ])('fails on %s', async (_name, answer, error) => {
    const h = await pendingWith({ operation: [answer], world: [{ id: 'w1' }] });
    await h.tick(600);
    expect(h.task()).toMatchObject({ status: 'failed', error });
  });

  it.each([
    [403, TOKEN_EXPIRED],
    [404, OPERATION_GONE],
  ])('fails on the third %s in a row, and a success in between clears the strikes', async (code, message) => {
    const h = await pendingWith({ operation: [status(code), status(code), { status: 'RUNNING' }, status(code), status(code), status(code)] });
    for (const wait of [600, 4000, 4000, 4000, 4000]) await h.tick(wait);
    expect(h.task().status).toBe('pending');
    await h.tick(4000);
    expect(h.task()).toMatchObject({ status: 'failed', error: message });
  });

  it('marks the service unreachable once and clears it on the next answer', async () => {
    const h = await pendingWith({ operation: [network(), network(), { status: 'RUNNING' }] });
    await h.tick(600);
    const since = h.task().unreachableSince;
    expect(since).toBe(h.now);
    await h.tick(4000);
    expect(h.task().unreachableSince).toBe(since);
    await h.tick(4000);
    expect(h.task()).toMatchObject({ checkedAt: h.now });
    expect(h.task().unreachableSince).toBeUndefined();
  });

  it('gives a submission up as lost only after 300 s of 404 lookups', async () => {
    const h = harness({ generate: [network()], lookup: [status(404), status(404)] });
    await h.tasks.start(WORK, { model: 'marble-1.1', demo: false });
    h.tasks.subscribe(() => undefined);
    await h.tick(600);
    expect(h.task().status).toBe('pending');
    await h.tick(300_000);
    expect(h.task()).toMatchObject({ status: 'failed', error: LOST_SUBMISSION });
  });

  it('completes a demo after 16 s with the prompt as caption, polling every second', async () => {
    const h = harness();
    await h.tasks.start(WORK, { model: 'marble-1.1', prompt: '海边', demo: true });
    h.tasks.subscribe(() => undefined);
    await h.tick(600);
    expect(h.timers.map((t) => t.at - h.now)).toEqual([1000]);
    await h.tick(15_400);
    expect(h.task()).toMatchObject({ status: 'done', world: { demo: true, splats: {}, caption: '海边' } });
    expect(h.calls).toEqual([]);
  });

  it('stops when nothing is pending and starts again when a pending task is saved', async () => {
    const h = await pendingWith({ operation: [{ error: 'x' }, { status: 'RUNNING' }], generate: [{ operation_id: 'op1' }, { operation_id: 'op2' }] });
    await h.tick(600);
    await h.tick(4000);
    expect(h.timers).toEqual([]);
    await h.tasks.start(WORK, { model: 'marble-1.1', demo: false });
    expect(h.timers.map((t) => t.at - h.now)).toEqual([600]);
  });
});

describe('stored tasks', () => {
  it('keeps the 40 most recently started, newest first', async () => {
    const h = harness();
    for (let i = 0; i <= MAX_TASKS; i++) {
      h.advance(1000);
      await h.tasks.start({ job_id: `job${i}` }, { model: 'marble-1.1', demo: true });
    }
    const saved = Object.keys(JSON.parse(h.stored.get(TASKS_KEY)!));
    expect(saved).toHaveLength(MAX_TASKS);
    expect(saved[0]).toBe(`job${MAX_TASKS}`);
    expect(saved).not.toContain('job0');
    expect(h.tasks.get('job1')).toMatchObject({ base: 'http://current.test' });
  });

  it('a pending task left from before resumes polling on the next subscription', async () => {
    const before = harness({ generate: [{ operation_id: 'op1' }] });
    await before.tasks.start(WORK, { model: 'marble-1.1', demo: false });
    const after = harness({ operation: [{ status: 'RUNNING' }] });
    after.stored.set(TASKS_KEY, before.stored.get(TASKS_KEY)!);
    expect(after.timers).toEqual([]);
    after.tasks.subscribe(() => undefined);
    await after.tick(600);
    expect(after.calls).toEqual(['operation op1']);
  });

  it('refreshes a world with fresh links, and keeps it when the refresh has none', async () => {
    const h = harness({ generate: [{ operation_id: 'op1' }], operation: [{ done: true, world: FILES }], world: [{ ...FILES, assets: { splats: { spz_urls: { '100k': 'http://files.test/w1/100k.spz?sig=2' } } } }, new Error('down')] });
    await h.tasks.start(WORK, { model: 'marble-1.1', demo: false });
    h.tasks.subscribe(() => undefined);
    await h.tick(600);
    const refreshed = await h.tasks.refresh(h.task());
    expect(refreshed.world?.splats['100k']).toBe('http://files.test/w1/100k.spz?sig=2');
    expect(h.task().world?.splats['100k']).toBe('http://files.test/w1/100k.spz?sig=2');
    expect(await h.tasks.refresh(h.task())).toBe(h.task());
    expect(h.calls.slice(-2)).toEqual(['world w1 refresh', 'world w1 refresh']);
  });

  it('renews links only once they are about to expire', async () => {
    const expiring = (at: number, sig: number) => ({ ...FILES, links_expire_at: at / 1000, assets: { splats: { spz_urls: { '100k': `http://files.test/w1/100k.spz?sig=${sig}` } } } });
    const firstExpiry = 1_000_000 + 6 * 3600_000;
    const h = harness({ generate: [{ operation_id: 'op1' }], operation: [{ done: true, world: expiring(firstExpiry, 1) }], world: [expiring(firstExpiry + 6 * 3600_000, 2)] });
    await h.tasks.start(WORK, { model: 'marble-1.1', demo: false });
    h.tasks.subscribe(() => undefined);
    await h.tick(600);
    expect(await h.tasks.withFreshLinks(h.task())).toBe(h.task());
    h.advance(6 * 3600_000);
    const renewed = await h.tasks.withFreshLinks(h.task());
    expect(renewed.world).toMatchObject({ splats: { '100k': 'http://files.test/w1/100k.spz?sig=2' }, linksExpireAt: firstExpiry + 6 * 3600_000 });
    expect(h.calls.filter((c) => c.startsWith('world'))).toEqual(['world w1 refresh']);
  });
});
