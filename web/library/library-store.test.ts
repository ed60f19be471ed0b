import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeFiles, freshPage, gate, reloadPage, transientError } from './test-support';

const files = vi.hoisted(() => ({ current: null as unknown as import('./test-support').FakeFiles }));
const pauses = vi.hoisted(() => [] as number[]);

vi.mock('../service', () => ({
  fileUrl: (job: string, name: string, address: string) => (address ? `${address}/file/${job}/${name}` : ''),
  rememberJobFiles: () => undefined,
  isOffline: () => false,
  retryPause: async (ms: number) => {
    pauses.push(ms);
  },
  requestMobilePreview: async (work: object) => ({ ...work, mobile_viewer_file: 'scene_a_mobile.splat' }),
}));
vi.mock('../scene', () => ({
  fetchJobFile: (_job: string, name: string, _address: string, options: { signal?: AbortSignal }) =>
    files.current.fetch(name, options?.signal),
}));

import { cacheErrorText, mergeWork, saveWork } from './save-work';
import { deleteWork, getWorkAsset, listWorks, setFavourite, INTERRUPTED_SAVE_TEXT, writeWork, readAsset } from './store';
import { isSameWork, normalizeWork, workId, ASSET_KINDS, type WorkRecord } from './work-record';
import { LOCAL_COPY_KEY, readLocalCopy } from './local-copy';

const ADDRESS = 'http://127.0.0.1:9';
const photo = () => new Blob([new Uint8Array([0xff, 0xd8, 1, 2, 3])], { type: 'image/jpeg' });
const scene = (tag = 1) => new Blob([new Uint8Array(64).fill(tag)]);
const work = (over: Partial<WorkRecord> = {}) => ({ job_id: 'job1', ply_file: 'scene_a.ply', backend_url: ADDRESS, ...over });
const idOf = (w: object) => normalizeWork(w).id;

beforeEach(() => {
  freshPage();
  files.current = new FakeFiles().serve('original.jpg', photo()).serve('scene_a.ply', scene());
  pauses.length = 0;
});

describe('records', () => {
  it('fills defaults and derives the address from an old thumbnail link', () => {
    const r = normalizeWork({ job_id: 'j', ply_file: 'p.ply', thumb: 'https://svc.example/base/file/j/original.jpg' });
    expect(r).toMatchObject({
      id: 'https://svc.example/base::j::p.ply',
      backend_url: 'https://svc.example/base',
      title: '显影场景',
      fav: false,
      meta: '',
      cacheState: 'remote',
      mp4_file: null,
      plyReady: false,
      persistent: false,
    });
    expect(r.date).toBe(new Date(r.createdAt).toLocaleDateString('zh-CN'));
    expect(normalizeWork({ job_id: 'j', ply_file: 'p.ply', backend_url: ADDRESS }).thumb).toBe(`${ADDRESS}/file/j/original.jpg`);
    expect(normalizeWork({ job_id: 'j', ply_file: 'p.ply', cacheState: 'weird' }).cacheState).toBe('remote');
    expect('photo' in normalizeWork({ job_id: 'j', ply_file: 'p' })).toBe(false);
    expect(normalizeWork({ job_id: 'j', ply_file: 'p', photo: null }).photo).toBeNull();
  });

  it.each([
    [{ backend_url: 'http://h/', job_id: 'j', ply_file: 'p' }, 'http://h::j::p'],
    [{ backend_url: '', job_id: 'j', ply_file: 'p' }, '::j::p'],
    [{ job_id: 'j', ply_file: 'p' }, '::j::p'],
  ])('work id of %o', (w, id) => expect(workId(w)).toBe(id));

  it.each([
    [{ job_id: 'j', ply_file: 'p' }, { job_id: 'j', ply_file: 'p' }, true],
    [{ job_id: 'j', ply_file: 'p', gallery_id: 'g' }, { job_id: 'j', ply_file: 'p', id: 'g' }, true],
    [{ job_id: 'j', ply_file: 'p', id: 'x' }, { job_id: 'j', ply_file: 'p', id: 'y' }, false],
    [{ job_id: 'j', ply_file: 'p' }, { job_id: 'j', ply_file: 'q' }, false],
  ])('same work: %o and %o', (a, b, same) => expect(isSameWork(a, b)).toBe(same));

  it('lists the local copy without IndexedDB and drops entries without job and scene', async () => {
    localStorage.setItem(
      LOCAL_COPY_KEY,
      JSON.stringify([{ job_id: 'old', ply_file: 'o.ply', createdAt: 1 }, { job_id: 'x' }, { job_id: 'new', ply_file: 'n.ply', createdAt: 2 }]),
    );
    (globalThis as Record<string, unknown>).indexedDB = undefined;
    expect((await listWorks()).map((w) => w.job_id)).toEqual(['new', 'old']);
  });

  it('shows a save cut short by a page close as partial', async () => {
    await writeWork(normalizeWork({ ...work(), cacheState: 'saving' }));
    reloadPage();
    const [listed] = await listWorks();
    expect(listed).toMatchObject({ cacheState: 'partial', cacheError: INTERRUPTED_SAVE_TEXT });
  });
});

describe('merging a save into the stored record', () => {
  const stored = normalizeWork({
    ...work({ viewer_file: 'scene_a.splat', mobile_viewer_file: 'scene_a_mobile.splat' }),
    title: '我的标题',
    fav: true,
    createdAt: 5,
    originalReady: true,
    plyReady: true,
    viewerReady: true,
    photo: { make: 'X' },
  });

  it.each([
    ['same scene keeps flags and preview name', work(), true, 'scene_a_mobile.splat'],
    ['replaced scene resets scene flags', { ...work({ ply_file: 'scene_b.ply' }), id: stored.id }, false, undefined],
  ])('%s', (_name, incoming, sceneFlags, mobile) => {
    const { merged, replaced } = mergeWork(stored, normalizeWork(incoming));
    expect(replaced).toBe(!sceneFlags);
    expect(merged).toMatchObject({ title: '我的标题', fav: true, createdAt: 5, cacheState: 'saving', originalReady: true });
    expect([merged.plyReady, merged.viewerReady]).toEqual([sceneFlags, sceneFlags]);
    expect(merged.mobile_viewer_file).toBe(mobile);
    expect(merged.photo).toEqual({ make: 'X' });
  });
});

describe('saving', () => {
  it('stores photo, thumbnail and scene and ends local', async () => {
    const saved = await saveWork(work());
    expect(saved).toMatchObject({ cacheState: 'local', originalReady: true, thumbnailReady: true, plyReady: true });
    expect(saved.cacheError).toBeUndefined();
    for (const kind of ['original', 'thumbnail', 'ply'] as const) expect(await readAsset(saved.id, kind)).toBeDefined();
    expect(readLocalCopy()[0]).toMatchObject({ id: saved.id, cacheState: 'local' });
  });

  it('keeps a favourite set while the save runs', async () => {
    const hold = gate();
    files.current.serve('scene_a.ply', async () => (await hold.promise, scene()));
    const saving = saveWork(work());
    await vi.waitFor(async () => expect((await listWorks()).length).toBe(1));
    await setFavourite(idOf(work()), true);
    hold.open();
    expect((await saving).fav).toBe(true);
    expect((await listWorks())[0].fav).toBe(true);
  });

  it('runs one save per work; the second waits and then finds everything stored', async () => {
    let active = 0;
    let peak = 0;
    files.current.serve('scene_a.ply', async () => {
      peak = Math.max(peak, ++active);
      await new Promise((r) => setTimeout(r, 20));
      active--;
      return scene();
    });
    const [a, b] = await Promise.all([saveWork(work()), saveWork(work())]);
    expect([a.cacheState, b.cacheState]).toEqual(['local', 'local']);
    expect(peak).toBe(1);
    expect(files.current.calls.sort()).toEqual(['original.jpg', 'scene_a.ply']);
  });

  it('a light-preview request during a running save returns without waiting', async () => {
    const hold = gate();
    files.current.serve('scene_a.ply', async () => (await hold.promise, scene()));
    const full = saveWork(work());
    await vi.waitFor(async () => expect((await listWorks()).length).toBe(1));
    const light = await saveWork(work(), { quality: 'mobile' });
    expect(light.mobileReady).toBe(false);
    hold.open();
    expect((await full).cacheState).toBe('local');
  });

  it('a replaced scene deletes the old scene files and downloads the new one', async () => {
    const first = await saveWork(work());
    files.current.serve('scene_b.ply', new Error('作品下载失败（500）。请重试，已有作品不会丢失。'));
    const second = await saveWork({ ...work({ ply_file: 'scene_b.ply' }), id: first.id });
    expect(second).toMatchObject({ cacheState: 'partial', plyReady: false, originalReady: true });
    expect(await readAsset(first.id, 'ply')).toBeUndefined();
    expect(await getWorkAsset(first.id, 'original')).toBeDefined();
  });

  it.each([
    ['photo and scene fail alike: text once', new Error('同一个错误'), new Error('同一个错误'), '同一个错误'],
    ['different texts joined by a space', new Error('原图错误'), new Error('场景错误'), '原图错误 场景错误'],
    ['only the scene fails', null, new Error('场景错误'), '场景错误'],
  ])('collects distinct error texts: %s', async (_n, photoError, sceneError, text) => {
    if (photoError) files.current.serve('original.jpg', photoError);
    files.current.serve('scene_a.ply', sceneError);
    expect(await saveWork(work())).toMatchObject({ cacheState: 'partial', cacheError: text });
  });

  it.each([
    ['two drops then success', [transientError(), transientError(), scene()], 'local', [2000, 4000]],
    ['three drops', [transientError(), transientError(), transientError('场景下载连接中断，请检查网络后重试。')], 'partial', [2000, 4000]],
    ['a final error is not retried', [new Error('服务返回的不是场景文件，请稍后重试。')], 'partial', []],
  ])('scene download retries: %s', async (_n, outcomes, state, waited) => {
    files.current.serve('scene_a.ply', ...(outcomes as Blob[]));
    const saved = await saveWork(work());
    expect(saved.cacheState).toBe(state);
    expect(pauses).toEqual(waited);
  });

  it('a deleted work is not re-added by its running save', async () => {
    const hold = gate();
    files.current.serve('scene_a.ply', async () => (await hold.promise, scene()));
    const saving = saveWork(work());
    await vi.waitFor(async () => expect(await getWorkAsset(idOf(work()), 'original')).toBeDefined());
    await deleteWork(idOf(work()));
    hold.open();
    await saving;
    expect(await listWorks()).toEqual([]);
    for (const kind of ASSET_KINDS) expect(await readAsset(idOf(work()), kind)).toBeUndefined();
    expect(readLocalCopy()).toEqual([]);
  });
});

describe('error texts', () => {
  it.each([
    [new DOMException('x', 'QuotaExceededError'), '浏览器空间不足，未完整离线保存；仍可尝试云端查看，或先下载文件备份。'],
    [new DOMException('x', 'AbortError'), '保存超时或被中断，作品记录仍保留，可联网后继续保存。'],
    [new DOMException('x', 'TimeoutError'), '保存超时或被中断，作品记录仍保留，可联网后继续保存。'],
    [new Error('自己的说明'), '自己的说明'],
    ['not an error', '未完整离线保存，仍可尝试云端查看。'],
  ])('%o', (e, text) => expect(cacheErrorText(e)).toBe(text));
});
