// The development lifecycle against a scripted service and a controllable
// clock (Vitest's fake timers), so minutes of polling pass in milliseconds.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { engineStatus, type EngineStatus } from '../compute/engine-status';
import { Development, type DevelopInputs, type StatusAnswer } from './development';
import { TEXT } from './texts';

const CLOUD = 'http://127.0.0.1:18500';
const ENGINE = 'http://127.0.0.1:47821';
const DONE: StatusAnswer = { status: 'done', job_id: 'j1', ply_file: 'scene_x.ply' };

type Reply = StatusAnswer | { fail: number | 'network' };

interface Call {
  at: number;
  photo?: File;
  renderVideo?: boolean;
  address: string;
  id?: string;
}

/** A service whose /status answers follow a script, per task id. */
function scriptedService(script: Record<string, Reply[]>, submitFails: Record<string, boolean> = {}) {
  const submits: Call[] = [];
  const polls: Call[] = [];
  let next = 0;
  return {
    submits,
    polls,
    warmUp: vi.fn(),
    isAcceptablePhoto: (f: File) => f.type.startsWith('image/') && f.size <= 50 * 1_048_576,
    readPhoto: async (f: File, onProgress: (p: { read: number; total: number; stalled: boolean }) => void) => {
      onProgress({ read: 0, total: f.size, stalled: false });
      onProgress({ read: f.size, total: f.size, stalled: false });
      return new Blob([await f.arrayBuffer()], { type: f.type });
    },
    readPhotoFacts: async () => ({ make: 'Test' }),
    preparePhoto: async (b: Blob, name: string) => ({ file: new File([b], name, { type: b.type }) }),
    async submitPhoto(photo: File, renderVideo: boolean, _enhance: boolean, address: string, onProgress?: (p: { sent: number; total: number; bytesPerSecond: number }) => void) {
      submits.push({ at: Date.now(), photo, renderVideo, address });
      onProgress?.({ sent: photo.size / 2, total: photo.size, bytesPerSecond: 2 * 1_048_576 });
      if (submitFails[address]) throw Object.assign(new Error('无法连接后端，请检查网络后重试。'), { transient: true });
      return { call_id: `${address === ENGINE ? 'local' : 'cloud'}-${++next}` };
    },
    async fetchStatus(id: string, address: string) {
      polls.push({ at: Date.now(), address, id });
      const queue = script[id.replace(/-\d+$/, '')] ?? [];
      const reply = queue.length > 1 ? queue.shift()! : queue[0] ?? { status: 'running' };
      if ('fail' in reply) {
        throw reply.fail === 'network'
          ? Object.assign(new Error('无法连接后端，请检查网络后重试。'), { transient: true })
          : Object.assign(new Error('not found'), { status: reply.fail });
      }
      return reply;
    },
  };
}

interface SetupOptions {
  script?: Record<string, Reply[]>;
  inputs?: Partial<DevelopInputs>;
  submitFails?: Record<string, boolean>;
  /** The page root's recording of the finished work; records at once by default. */
  record?: (result: StatusAnswer) => Promise<void>;
}

function setup(options: SetupOptions = {}) {
  const service = scriptedService(options.script ?? {}, options.submitFails);
  const inputs: DevelopInputs = {
    serviceAddress: CLOUD,
    taskAddress: CLOUD,
    choice: 'cloud',
    engine: engineStatus('off'),
    ...options.inputs,
  };
  let offline = false;
  const onlineListeners = new Set<() => void>();
  const network = {
    isOffline: () => offline,
    onOnline(l: () => void) {
      onlineListeners.add(l);
      return () => onlineListeners.delete(l);
    },
  };
  const done: StatusAnswer[] = [];
  const busy: boolean[] = [];
  const statuses: string[] = [];
  const dev = new Development(
    service,
    {
      inputs: () => inputs,
      onDone: async (r) => {
        done.push(r);
        await options.record?.(r);
      },
      onBusyChange: (b) => busy.push(b),
      onUploadMoment: () => {},
    },
    undefined,
    network,
  );
  dev.view.subscribe(() => {
    const s = dev.view.get().status;
    if (s && statuses.at(-1) !== s) statuses.push(s);
  });
  return {
    dev,
    service,
    inputs,
    done,
    busy,
    statuses,
    onlineListeners,
    setOffline(value: boolean) {
      offline = value;
      if (!value) for (const l of [...onlineListeners]) l();
    },
  };
}

const photo = (size = 2048, type = 'image/jpeg') => new File([new Uint8Array(size)], 'p.jpg', { type });
const view = (t: { dev: Development }) => t.dev.view.get();
const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('development main path', () => {
  it('goes reading → uploading → processing → done with the status texts and clock', async () => {
    const t = setup({ script: { cloud: [{ status: 'queued' }, { status: 'running', stage: '深度估计 · 40%' }, { status: 'running' }, DONE] } });
    const started = t.dev.start(photo());
    expect(view(t).state).toBe('reading');
    await started;
    expect(view(t).state).toBe('processing');
    expect(t.statuses.slice(0, 4)).toEqual([
      TEXT.reading,
      '正在读取照片 · 0.0 / 0.0 MB',
      TEXT.uploading,
      '照片上传中 · 0.0 / 0.0 MB · 2.0 MB/s',
    ]);
    await advance(1_500 + 3_000 * 3);
    expect(t.statuses).toContain(TEXT.queued);
    expect(t.statuses).toContain('深度估计 · 40%');
    expect(t.statuses).toContain(TEXT.developing);
    expect(view(t).state).toBe('done');
    expect(view(t).elapsed).toBe(10);
    expect(t.done[0]).toMatchObject({ status: 'done', backend_url: CLOUD, photo: { make: 'Test' } });
    expect(t.busy).toEqual([true, false]);
    expect(t.service.warmUp).toHaveBeenCalledWith(CLOUD);
  });

  it.each([
    ['a text file', photo(10, 'text/plain'), { taskAddress: CLOUD }, TEXT.refused],
    ['a 60 MB photo', photo(60 * 1_048_576), { taskAddress: CLOUD }, TEXT.refused],
    ['no task address', photo(), { taskAddress: '', serviceAddress: '' }, TEXT.noService],
  ])('refuses %s before reading', async (_name, file, inputs, message) => {
    const t = setup({ inputs });
    await t.dev.start(file);
    expect(view(t)).toMatchObject({ state: 'error', error: message, hasTask: false });
    expect(t.service.submits).toHaveLength(0);
    t.dev.resumeOrRetry();
    expect(view(t).state).toBe('idle');
  });

  it('cancel while reading returns to idle silently and ignores the late read', async () => {
    const t = setup();
    let release!: () => void;
    t.service.readPhoto = (f) => new Promise((resolve) => (release = () => resolve(f)));
    const started = t.dev.start(photo());
    await advance(0);
    t.dev.cancel();
    release();
    await started;
    expect(view(t)).toMatchObject({ state: 'idle', error: '' });
    expect(t.service.submits).toHaveLength(0);
    expect(t.busy).toEqual([true, false]);
  });

  it('ignores a second photo while busy', async () => {
    const t = setup();
    await t.dev.start(photo());
    await t.dev.start(photo());
    expect(t.service.submits).toHaveLength(1);
  });
});

describe('recording the finished work', () => {
  it('shows done only once the work is recorded', async () => {
    let recorded!: () => void;
    const t = setup({ script: { cloud: [DONE] }, record: () => new Promise((resolve) => (recorded = resolve)) });
    await t.dev.start(photo());
    await advance(1_500);
    expect(t.done).toHaveLength(1);
    expect(view(t)).toMatchObject({ state: 'processing', status: TEXT.recording });
    expect(t.busy).toEqual([true]);
    recorded();
    await advance(0);
    expect(view(t).state).toBe('done');
    expect(t.busy).toEqual([true, false]);
  });

  it('shows the error when recording fails and records the same result again on retry', async () => {
    let failures = 1;
    const t = setup({
      script: { cloud: [DONE] },
      record: async () => {
        if (failures-- > 0) throw new Error('QuotaExceededError');
      },
    });
    await t.dev.start(photo());
    await advance(1_500);
    expect(view(t)).toMatchObject({ state: 'error', error: TEXT.recordFailed, unrecorded: true });
    expect(view(t).prepared).not.toBeNull();
    t.dev.resumeOrRetry();
    await advance(0);
    expect(view(t).state).toBe('done');
    expect(t.done).toHaveLength(2);
    expect(t.done[1]).toEqual(t.done[0]);
    expect(t.service.submits).toHaveLength(1);
    expect(t.service.polls).toHaveLength(1);
  });
});

describe('polling failures', () => {
  it('gives up after four 404s and resumes the same task without a new upload', async () => {
    const t = setup({ script: { cloud: [{ fail: 404 }, { fail: 404 }, { fail: 404 }, { fail: 404 }, DONE] } });
    await t.dev.start(photo());
    await advance(1_500 + 4_000 + 5_000 + 6_000);
    expect(view(t)).toMatchObject({ state: 'error', error: TEXT.unreachable, hasTask: true });
    expect(t.service.polls).toHaveLength(4);
    t.dev.resumeOrRetry();
    expect(view(t).state).toBe('processing');
    await advance(1_500);
    expect(view(t).state).toBe('done');
    expect(t.service.submits).toHaveLength(1);
    expect(new Set(t.service.polls.map((p) => p.id)).size).toBe(1);
  });

  it('keeps retrying network failures for 3 minutes with waits of 4 s, 5 s … 10 s', async () => {
    const t = setup({ script: { cloud: [{ fail: 'network' }] } });
    await t.dev.start(photo());
    await advance(200_000);
    const gaps = t.service.polls.slice(1).map((p, i) => p.at - t.service.polls[i].at);
    expect(gaps.slice(0, 8)).toEqual([4_000, 5_000, 6_000, 7_000, 8_000, 9_000, 10_000, 10_000]);
    const span = t.service.polls.at(-1)!.at - t.service.polls[0].at;
    expect(span).toBeGreaterThan(180_000);
    expect(span).toBeLessThanOrEqual(190_000);
    expect(view(t)).toMatchObject({ state: 'error', error: TEXT.unreachable, hasTask: true });
    expect(t.statuses).toContain(TEXT.reconnecting);
  });

  it('shows the offline text and polls within 300 ms of coming back online', async () => {
    const t = setup({ script: { cloud: [{ fail: 'network' }, DONE] } });
    await t.dev.start(photo());
    t.setOffline(true);
    await advance(1_500);
    expect(view(t).status).toBe(TEXT.offline);
    const before = t.service.polls.length;
    t.setOffline(false);
    await advance(300);
    expect(t.service.polls.length).toBe(before + 1);
    expect(view(t).state).toBe('done');
    expect(t.onlineListeners.size).toBe(0);
  });

  it('fails after 25 minutes counted from the start of reading', async () => {
    const t = setup();
    await t.dev.start(photo());
    await advance(1_500_000);
    expect(view(t).state).toBe('processing');
    await advance(3_000);
    expect(view(t)).toMatchObject({ state: 'error', error: TEXT.tooLong, hasTask: true });
  });

  it('a cloud task error shows its message and drops the task', async () => {
    const t = setup({ script: { cloud: [{ status: 'error', message: '显存不足' }] } });
    await t.dev.start(photo());
    await advance(1_500);
    expect(view(t)).toMatchObject({ state: 'error', error: '显存不足', hasTask: false });
  });
});

describe('fallback from the local engine to the cloud', () => {
  const local = { taskAddress: ENGINE, choice: 'local' as const, engine: engineStatus('ready', { url: ENGINE }) };

  it.each([
    ['four failed polls', { local: [{ fail: 'network' as const }] }, false, 1_500 + 4_000 + 5_000 + 6_000, '本机显卡引擎无响应 · 已改由云端继续'],
    ['a task error', { local: [{ status: 'error' }] }, false, 1_500, '本机显卡处理失败 · 已改由云端继续'],
    ['passing the 120 s limit', {}, false, 123_000, '本机处理时间过长 · 已改由云端继续'],
    ['passing the 240 s limit with a video', {}, true, 243_000, '本机处理时间过长 · 已改由云端继续'],
  ])('resubmits once after %s', async (_name, script, renderVideo, wait, text) => {
    const t = setup({ script, inputs: local });
    t.dev.setRenderVideo(renderVideo);
    await t.dev.start(photo());
    if (renderVideo) {
      await advance(123_000);
      expect(t.service.submits).toHaveLength(1);
    }
    await advance(wait - (renderVideo ? 123_000 : 0));
    expect(t.statuses).toContain(text);
    expect(t.service.submits.map((s) => s.address)).toEqual([ENGINE, CLOUD]);
    const [first, second] = t.service.submits;
    expect(second.photo).toBe(first.photo);
    expect(second.renderVideo).toBe(renderVideo);
    expect(view(t).state).toBe('processing');
  });

  it('resubmits when the engine refuses the photo, and counts 25 minutes from the resubmission', async () => {
    const t = setup({ inputs: local, submitFails: { [ENGINE]: true } });
    await t.dev.start(photo());
    expect(t.statuses).toContain('本机显卡引擎不可用 · 已改由云端继续');
    const resubmittedAt = t.service.submits[1].at;
    await advance(1_500_000 - (Date.now() - resubmittedAt));
    expect(view(t).state).toBe('processing');
    await advance(3_000);
    expect(view(t).error).toBe(TEXT.tooLong);
  });

  it('never falls back twice: the cloud task failing four polls gives up', async () => {
    const t = setup({ script: { local: [{ status: 'error' }], cloud: [{ fail: 404 }] }, inputs: local });
    await t.dev.start(photo());
    await advance(1_500 + 1_500 + 4_000 + 5_000 + 6_000);
    expect(t.service.submits).toHaveLength(2);
    expect(view(t).error).toBe(TEXT.unreachable);
  });
});

describe('engine still starting', () => {
  it('waits with the engine text, then goes to the cloud silently when the engine fails', async () => {
    let engine: EngineStatus = engineStatus('starting');
    const t = setup({ inputs: { choice: 'local', taskAddress: CLOUD } });
    Object.defineProperty(t.inputs, 'engine', { get: () => engine });
    const started = t.dev.start(photo());
    expect(view(t)).toMatchObject({ state: 'reading', status: TEXT.startingEngine });
    expect(t.service.warmUp).not.toHaveBeenCalled();
    await advance(2_000);
    engine = engineStatus('error', { message: 'boom' });
    await advance(250);
    await started;
    expect(t.service.submits.map((s) => s.address)).toEqual([CLOUD]);
    expect(view(t).error).toBe('');
  });

  it('sends to the engine once it is ready', async () => {
    let engine: EngineStatus = engineStatus('pending');
    const t = setup({ inputs: { choice: 'local', taskAddress: CLOUD } });
    Object.defineProperty(t.inputs, 'engine', { get: () => engine });
    const started = t.dev.start(photo());
    await advance(1_000);
    engine = engineStatus('loading', { url: ENGINE });
    await advance(250);
    await started;
    expect(t.service.submits.map((s) => s.address)).toEqual([ENGINE]);
    expect(t.statuses).toContain(TEXT.acceptedLocal);
  });
});
