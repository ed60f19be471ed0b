import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ServiceError, type EditRequest, type StatusAnswer } from '../service';
import { sendEdit, type EditServices } from './edit-flow';
import { exportFileName, exportRetouchImage, type ExportServices } from './export-image';
import { clearRetouchChat, deliverRetouchPrompt, readRetouchContext, setRetouchCurrentWork, setRetouchFields } from './operations';
import { GIVE_UP_MS, redevelopFromImage, type RedevelopServices } from './redevelop-flow';
import { forgetRefreshedWorks, refreshRetouchFiles, type RefreshServices } from './refresh-files';
import { retouchKey, STORAGE_PREFIX } from './retouch-state';
import { forgetRetouchStates, getRetouch } from './store';

// local storage as the page has it, for the store's reads and writes
const stored = new Map<string, string>();
Object.assign(globalThis, {
  localStorage: { getItem: (k: string) => stored.get(k) ?? null, setItem: (k: string, v: string) => void stored.set(k, v) },
});

const work = { job_id: 'a1b2', backend_url: 'http://127.0.0.1:1/', job_token: 'tok' };
const key = retouchKey(work);

/** A clock that moves only when the flow sleeps. */
function clock() {
  const c = { t: 1_000_000, slept: [] as number[], now: () => c.t, sleep: async (ms: number) => void (c.slept.push(ms), (c.t += ms)) };
  return c;
}

/** An edit service whose answer the test gives when it wants. */
function heldEditing() {
  const sent: EditRequest[] = [];
  let finish: (answer: string | Error) => void = () => undefined;
  const services: EditServices = {
    warmUp: async () => undefined,
    editPhoto: (body) => {
      sent.push(body);
      return new Promise((resolve, reject) => (finish = (a) => (a instanceof Error ? reject(a) : resolve({ image: a, note: `已按描述调整：${body.prompt}。` }))));
    },
    now: () => 5,
  };
  // answers once the request has reached the service
  const answer = async (a: string | Error) => {
    await vi.waitFor(() => expect(sent.length).toBeGreaterThan(0));
    finish(a);
  };
  return { services, sent, finish: answer, reached: () => vi.waitFor(() => expect(sent.length).toBeGreaterThan(0)) };
}

beforeEach(() => {
  stored.clear();
  forgetRetouchStates();
  forgetRefreshedWorks();
  setRetouchCurrentWork(null);
});

describe('edits', () => {
  it('sends the draft with the remembered base and history, then adds the version and clears the base', async () => {
    setRetouchFields(key, { base: 'original.jpg', resolution: '2k', pad: 0.25, draft: '暖一点' });
    const edit = heldEditing();
    const running = sendEdit(work, { display: '暖一点', prompt: '暖一点', pad: 0.25, strength: 'balanced', credentials: {} }, edit.services);
    expect(getRetouch(key)).toMatchObject({ editing: true, draft: '', pad: 0 });
    await edit.reached();
    expect(edit.sent).toEqual([{ job_id: 'a1b2', prompt: '暖一点', pad_ratio: 0.25, base: 'original.jpg', history: [], edit_strength: 'balanced', output_resolution: '2k' }]);
    await edit.finish('edit_00ff.jpg');
    await running;
    const state = getRetouch(key);
    expect(state).toMatchObject({ editing: false, base: '', history: ['暖一点'] });
    expect(state.chat.map(({ role, text, ref, img }) => ({ role, text, ref, img }))).toEqual([
      { role: 'user', text: '暖一点', ref: 'original.jpg', img: undefined },
      { role: 'ai', text: '已按描述调整：暖一点。', ref: undefined, img: 'edit_00ff.jpg' },
    ]);
  });

  it('keeps the request and notes the failure; the service refusal reads as its message', async () => {
    const edit = heldEditing();
    const running = sendEdit(work, { display: 'x', prompt: 'x', pad: 0, strength: 'gentle' }, edit.services);
    await edit.finish(new ServiceError('参考服务不使用外部模型的 API Key。', { transient: false }));
    await running;
    expect(getRetouch(key).chat.map((e) => [e.role, e.text, e.failed ?? false])).toEqual([
      ['user', 'x', false],
      ['ai', '修图失败：参考服务不使用外部模型的 API Key。', true],
    ]);
  });

  it('refuses a second edit, a redevelopment and clearing while an edit runs, and allows them after', async () => {
    const edit = heldEditing();
    const running = sendEdit(work, { display: 'a', prompt: 'a', pad: 0, strength: 'gentle' }, edit.services);
    await sendEdit(work, { display: 'b', prompt: 'b', pad: 0, strength: 'gentle' }, edit.services);
    const calls: string[] = [];
    await redevelopFromImage(work, 'original.jpg', () => undefined, { ...clock(), rerenderScene: async () => (calls.push('rerender'), { call_id: 'c' }), fetchStatus: async () => ({ status: 'error' }) });
    expect(clearRetouchChat(key)).toBe(false);
    expect(edit.sent).toHaveLength(1);
    expect(calls).toEqual([]);
    await edit.finish('edit_01.jpg');
    await running;
    expect(clearRetouchChat(key)).toBe(true);
    expect(getRetouch(key)).toMatchObject({ chat: [], history: [], base: '' });
  });

  it('marks an edit cut off by a reload as interrupted and finds its version in the work\'s files', async () => {
    const edit = heldEditing();
    void sendEdit(work, { display: '暖一点', prompt: '暖一点', pad: 0, strength: 'gentle' }, edit.services);
    forgetRetouchStates(); // the page reloads before the answer
    const request = getRetouch(key).chat[0];
    expect(request).toMatchObject({ text: '暖一点', interrupted: true });
    const c = clock();
    c.t = request.at + 1_000;
    const listings: Array<Record<string, string>> = [{ 'original.jpg': 'u' }, { 'original.jpg': 'u', 'edit_0a.jpg': 'v' }];
    const services: RefreshServices = { ...c, refreshFileUrls: async () => listings.shift()! };
    expect(await refreshRetouchFiles(work, services)).toBe(true);
    await vi.waitFor(() => expect(getRetouch(key).chat).toHaveLength(2));
    expect(c.slept).toEqual([5_000]);
    const state = getRetouch(key);
    expect(state.chat.map((e) => [e.role, e.img, e.interrupted])).toEqual([['user', undefined, undefined], ['ai', 'edit_0a.jpg', undefined]]);
    expect(state.history).toEqual(['暖一点']);
    expect(await refreshRetouchFiles(work, services)).toBe(false); // once per work per page
  });

  it('stops looking for an interrupted edit once it can no longer be running', async () => {
    stored.set(STORAGE_PREFIX + key, JSON.stringify({ chat: [{ id: 'a', at: 0, role: 'user', text: 'x', pending: true }] }));
    const c = clock();
    let looks = 0;
    expect(await refreshRetouchFiles(work, { ...c, refreshFileUrls: async () => (looks++, {}) })).toBe(true);
    expect(looks).toBe(1);
    expect(getRetouch(key).chat[0].interrupted).toBe(true);
  });
});

describe('redevelopment', () => {
  const statuses = (...answers: Array<StatusAnswer | Error>) => async () => {
    const next = answers.shift()!;
    if (next instanceof Error) throw next;
    return next;
  };
  const notes = () => getRetouch(key).chat.map((e) => e.text);

  it('keeps polling through three failed polls, then hands the result over with the work\'s token and address', async () => {
    const c = clock();
    const done: unknown[] = [];
    const down = new Error('offline');
    const services: RedevelopServices = { ...c, rerenderScene: async () => ({ call_id: 'c1' }), fetchStatus: statuses({ status: 'running' }, down, down, down, { status: 'done', job_id: 'a1b2', ply_file: 's.ply' }) };
    await redevelopFromImage(work, 'edit_01.jpg', (a) => void done.push(a), services);
    expect(done).toEqual([{ status: 'done', job_id: 'a1b2', ply_file: 's.ply', job_token: 'tok', backend_url: 'http://127.0.0.1:1/' }]);
    expect(notes()).toEqual(['正在用这张图重新显影 3D 场景…', '重新显影完成，已存进作品库。']);
    expect(c.slept).toEqual([2_000, 2_000, 3_000, 3_000, 3_000]);
    expect(getRetouch(key).rerendering).toBe(false);
  });

  it.each([
    ['a fourth failed poll in a row', [new Error('x'), new Error('x'), new Error('x'), new Error('x')], '重新显影失败：无法连接服务，请检查网络后重试。'],
    ['an error status', [{ status: 'error', message: '照片无法解码' }], '重新显影失败：照片无法解码'],
  ])('ends on %s', async (_name, answers, note) => {
    const services: RedevelopServices = { ...clock(), rerenderScene: async () => ({ call_id: 'c1' }), fetchStatus: statuses(...(answers as StatusAnswer[])) };
    await redevelopFromImage(work, 'edit_01.jpg', () => undefined, services);
    expect(getRetouch(key).chat.at(-1)).toMatchObject({ text: note, failed: true });
    expect(getRetouch(key).rerendering).toBe(false);
  });

  it('gives up 25 minutes after the start, and reports a refused call', async () => {
    const c = clock();
    await redevelopFromImage(work, 'x.jpg', () => undefined, { ...c, rerenderScene: async () => ({ call_id: 'c1' }), fetchStatus: async () => ({ status: 'running' }) });
    expect(getRetouch(key).chat.at(-1)?.text).toBe('重新显影失败：等待超时，请稍后重试。');
    expect(c.slept.reduce((a, b) => a + b, 0)).toBeGreaterThan(GIVE_UP_MS);
    await redevelopFromImage(work, 'x.jpg', () => undefined, { ...c, rerenderScene: async () => Promise.reject(new Error('')), fetchStatus: async () => ({ status: 'running' }) });
    expect(getRetouch(key).chat.at(-1)?.text).toBe('重新显影失败：请求失败');
  });
});

describe('export', () => {
  const at = new Date(Date.UTC(2026, 11, 3, 7, 5));
  const exporting = (desktop: boolean, saved: boolean) => {
    const seen: string[] = [];
    const services: ExportServices = {
      fetchImage: async () => new Blob(['jpg']),
      saveToFolder: async (folder, name) => (seen.push(`save ${folder}/${name}`), saved),
      download: (name) => void seen.push(`download ${name}`),
      isDesktop: () => desktop,
      now: () => at,
    };
    return { services, seen };
  };

  it('names the file by UTC time and the displayed size', () => {
    expect(exportFileName(at, { width: 2048, height: 1536 })).toBe('Lumora_修图_20261203-0705_2048x1536.jpg');
    expect(exportFileName(at, null)).toBe('Lumora_修图_20261203-0705.jpg');
  });

  it.each([
    ['the browser downloads', false, false, ['download Lumora_修图_20261203-0705_4x3.jpg'], { name: 'Lumora_修图_20261203-0705_4x3.jpg' }],
    ['the desktop saves an ASCII name into the work folder', true, true, ['save scene_a1b2/Lumora_retouch_20261203-0705_4x3.jpg'], { name: 'Lumora_retouch_20261203-0705_4x3.jpg', folder: 'scene_a1b2' }],
    ['a refused desktop save falls back to a download', true, false, ['save scene_a1b2/Lumora_retouch_20261203-0705_4x3.jpg', 'download Lumora_修图_20261203-0705_4x3.jpg'], { name: 'Lumora_修图_20261203-0705_4x3.jpg' }],
  ])('%s', async (_name, desktop, saved, steps, result) => {
    const { services, seen } = exporting(desktop, saved);
    expect(await exportRetouchImage(work, 'edit_01.jpg', { width: 4, height: 3 }, services)).toEqual(result);
    expect(seen).toEqual(steps);
  });
});

describe('assistant hooks', () => {
  it('refuses a prompt without a current work and writes a checked one into the current work', () => {
    expect(readRetouchContext()).toEqual({ ready: false });
    expect(deliverRetouchPrompt({ prompt: 'p', pad: 0.3 })).toBe(false);
    setRetouchCurrentWork(work);
    expect(deliverRetouchPrompt({ prompt: 'p'.repeat(4100), pad: 0.9, strength: 'balanced', note: '标'.repeat(40) }, 42)).toBe(true);
    expect(getRetouch(key)).toMatchObject({ pad: 0.5, strength: 'balanced', delivered: 42, deliveredTitle: '标'.repeat(30) });
    expect(getRetouch(key).draft).toHaveLength(4000);
    deliverRetouchPrompt({ prompt: 'q', pad: 'wide' });
    expect(readRetouchContext()).toEqual({ ready: true, draft: 'q', history: [] });
    expect(getRetouch(key).pad).toBe(0);
  });
});
