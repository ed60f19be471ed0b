import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { serviceUrl } from '../testing/browser';
import { startFaultProxy, type FaultProxy } from '../testing/fault-proxy';
import { developWork, testPhoto, type DevelopedWork } from './testing/develop';
import { openLibraryHarness, type LibraryPage } from './testing/harness-page';

let developed: DevelopedWork;
let harness: LibraryPage | undefined;
let proxy: FaultProxy | undefined;

beforeAll(async () => {
  developed = await developWork(serviceUrl());
});

afterEach(async () => {
  await harness?.close();
  await proxy?.close();
  harness = proxy = undefined;
});

type Json = Record<string, unknown>;

// the harness page is large and software-rendered: give it time to settle
const poll = <T>(read: () => T | Promise<T>, timeout = 20_000) => expect.poll(read, { timeout });

const save = (h: LibraryPage, work: object, options: Json = {}) =>
  h.page.evaluate(([w, o]) => (window as any).lumoraLibrary.saveWork(w, o), [work, options] as const) as Promise<Json>;
const list = (h: LibraryPage) => h.page.evaluate(() => (window as any).lumoraLibrary.listWorks()) as Promise<Json[]>;
const rootState = async (h: LibraryPage) => JSON.parse((await h.page.locator('#root-state').textContent()) ?? '{}');

async function useGrid(h: LibraryPage) {
  await h.page.getByRole('radio', { name: '网格' }).click();
}

/** The scene file requests pass the proxy; the first `failures` of them answer 503. */
async function failingScene(failures: number): Promise<{ work: DevelopedWork; proxy: FaultProxy }> {
  const p = await startFaultProxy({ upstream: serviceUrl() });
  let seen = 0;
  const scene = developed.viewer_file ?? developed.ply_file;
  p.setPlan((request) => (request.method === 'GET' && request.path.includes(`/file/`) && request.path.includes(scene) && seen++ < failures ? { status: 503 } : undefined));
  const { file_urls: _urls, ...rest } = developed;
  return { work: { ...rest, backend_url: p.url }, proxy: p };
}

describe('works library in the browser', () => {
  it('saves a developed work locally and opens it offline without any request', async () => {
    harness = await openLibraryHarness();
    const saved = await save(harness, developed);
    expect(saved).toMatchObject({ cacheState: 'local', originalReady: true, thumbnailReady: true });
    expect(saved.viewerReady || saved.plyReady).toBe(true);
    await poll(() => harness!.page.getByText('✓ 已保存在此浏览器').count()).toBeGreaterThan(0);

    const requests: string[] = [];
    harness.page.on('request', (r) => r.url().startsWith('http') && requests.push(r.url()));
    await harness.context.setOffline(true);
    await harness.page.getByRole('button', { name: /打开场景/ }).click();
    await poll(async () => (await rootState(harness!)).page).toBe('studio');
    expect((await rootState(harness)).work).toMatchObject({ viewer_quality: 'full', offline: true });
    expect(requests).toEqual([]);
  });

  it('retries a dropped scene download twice and completes; a third failure leaves it partial', async () => {
    let work: DevelopedWork;
    ({ work, proxy } = await failingScene(6));
    harness = await openLibraryHarness();
    await useGrid(harness);
    const saving = save(harness, work);
    await harness.page.getByText('下载中断 · 正在重新连接').first().waitFor({ timeout: 60_000 });
    expect(await saving).toMatchObject({ cacheState: 'local' });
    await proxy.close();

    // another address makes another work
    ({ work, proxy } = await failingScene(9));
    const failed = await save(harness, work);
    expect(failed).toMatchObject({ cacheState: 'partial', originalReady: true });
    expect(failed.cacheError).toContain('暂时中断');
  });

  it('shows the offline text when the network drops twice during the scene download, and finishes once it returns', async () => {
    harness = await openLibraryHarness();
    await useGrid(harness);
    // The harness origin serves the work's files. The first two scene answers stop
    // half-way until the test breaks their connection (an offline browser keeps
    // open requests open).
    const held: Array<() => void> = [];
    let sceneRequests = 0;
    const photo = testPhoto();
    const scene = Buffer.alloc(2048, 5);
    harness.origin.route('GET', '/file/*', (req, res) => {
      if (req.url?.endsWith('/original.jpg')) return void res.writeHead(200, { 'Content-Length': String(photo.length) }).end(photo);
      res.writeHead(200, { 'Content-Length': String(scene.length) });
      if (++sceneRequests > 2) return void res.end(scene);
      res.write(scene.subarray(0, 1024));
      held.push(() => req.socket.destroy());
    });
    await harness.page.evaluate(() => {
      const w = window as any;
      w.libraryChanges = 0;
      addEventListener('nelva-gallery-changed', () => w.libraryChanges++);
    });
    const changes = () => harness!.page.evaluate(() => (window as any).libraryChanges as number);
    const saving = save(harness, { job_id: 'drops', ply_file: 'scene_drops.ply', backend_url: harness.url.replace(/\/$/, '') });
    await poll(async () => (await list(harness!))[0]?.originalReady).toBe(true);

    for (const drop of [1, 2]) {
      await poll(() => held.length).toBe(drop);
      const before = await changes();
      await harness.context.setOffline(true);
      held[drop - 1]();
      // the broken download is written to the record while the browser is offline
      await poll(changes).toBeGreaterThan(before);
      await harness.page.getByText('网络中断 · 恢复后自动继续保存').waitFor();
      await harness.context.setOffline(false);
    }
    expect(await saving).toMatchObject({ cacheState: 'local', plyReady: true });
    expect(sceneRequests).toBe(3);
  });

  it('shows a save cut short by a reload as interrupted and finishes it on request', async () => {
    proxy = await startFaultProxy({ upstream: serviceUrl() });
    const scene = developed.viewer_file ?? developed.ply_file;
    proxy.setPlan((r) => (r.path.includes(scene) ? { stallAt: 0 } : undefined));
    harness = await openLibraryHarness();
    await useGrid(harness);
    void save(harness, { ...developed, file_urls: undefined, backend_url: proxy.url }).catch(() => undefined);
    await poll(async () => (await list(harness!)).length).toBe(1);
    await harness.page.reload();
    await harness.page.getByText('上次保存被中断，请联网后继续保存。').waitFor();
    proxy.setPlan(undefined);
    await harness.page.getByRole('button', { name: '保存完整场景与原图到此浏览器' }).click();
    await poll(async () => (await list(harness!))[0]?.cacheState, 60_000).toBe('local');
  });

  it('opens a light-preview-only work as light preview offline and as the full scene online', async () => {
    harness = await openLibraryHarness();
    const saved = await save(harness, developed, { quality: 'mobile' });
    expect(saved).toMatchObject({ cacheState: 'local', mobileReady: true });
    await poll(() => harness!.page.getByText('已保存历史轻量缓存（非完整模型）').count()).toBeGreaterThan(0);
    const open = () => harness!.page.evaluate((w) => (window as any).lumoraLibrary.openWork(w), saved);

    await harness.context.setOffline(true);
    await open();
    expect((await rootState(harness)).work).toMatchObject({ viewer_quality: 'mobile', offline: true });
    await harness.context.setOffline(false);
    await open();
    expect((await rootState(harness)).work).toMatchObject({ viewer_quality: 'full', offline: false });
  });

  it('lists the local copy, caps recent at 12 and keeps listing without IndexedDB', async () => {
    const records = Array.from({ length: 14 }, (_, i) => ({ job_id: `j${i}`, ply_file: `p${i}.ply`, title: `作品${i}`, createdAt: 1000 + i }));
    harness = await openLibraryHarness();
    await harness.page.evaluate((r) => localStorage.setItem('nelva-gallery-v1', JSON.stringify(r)), records);
    await harness.page.reload();
    await useGrid(harness);
    await poll(() => harness!.page.locator('.work-card').count()).toBe(14);
    await harness.page.getByRole('radio', { name: '最近' }).click();
    await poll(() => harness!.page.locator('.work-card').count()).toBe(12);
    await expect(harness.page.locator('.work-card__title').first().textContent()).resolves.toBe('作品13');

    await harness.context.addInitScript(() => Object.defineProperty(window, 'indexedDB', { value: undefined }));
    await harness.page.evaluate(() => localStorage.setItem('nelva-gallery-v1', JSON.stringify([{ job_id: 'only', ply_file: 'o.ply', title: '只在副本' }])));
    await harness.page.reload();
    await harness.page.getByText('只在副本').waitFor();
  });

  it('ignores a second open while one runs, and deleting the current work empties the studio', async () => {
    proxy = await startFaultProxy({ upstream: serviceUrl() });
    // the first open's files are held until the second click has been made
    let release = () => {};
    const released = new Promise<void>((resolve) => (release = resolve));
    proxy.setPlan((r) => (r.path.startsWith('/files/') ? { stallAt: 0, stallUntil: () => released } : undefined));
    const records = ['a', 'b'].map((k, i) => ({ ...developed, file_urls: undefined, backend_url: proxy!.url, id: `w${k}`, title: `作品${k}`, createdAt: 10 + i }));
    harness = await openLibraryHarness();
    await harness.page.evaluate((r) => localStorage.setItem('nelva-gallery-v1', JSON.stringify(r)), records);
    await harness.page.reload();
    await useGrid(harness);
    await harness.page.getByRole('button', { name: '打开', exact: true }).first().click();
    await harness.page.getByText('正在打开…').waitFor();
    await harness.page.getByRole('button', { name: '打开作品a' }).dispatchEvent('click');
    release();
    await poll(async () => (await rootState(harness!)).work?.id).toBe('wb');
    await harness.page.getByRole('button', { name: '删除作品b' }).click();
    await poll(async () => (await rootState(harness!)).work).toBeNull();
  });
});

describe('disc shelf in the browser', () => {
  const records = [0, 1, 2].map((i) => ({ job_id: `d${i}`, ply_file: `d${i}.ply`, title: `光盘${i}`, createdAt: 100 - i }));
  const counter = (h: LibraryPage) => h.page.locator('.disc-shelf__counter').textContent();

  it('moves with arrow keys, Home/End and the wheel', async () => {
    harness = await openLibraryHarness();
    await harness.page.evaluate((r) => localStorage.setItem('nelva-gallery-v1', JSON.stringify(r)), records);
    await harness.page.reload();
    await poll(() => counter(harness!)).toBe('01 / 03');
    await harness.page.keyboard.press('ArrowRight');
    await poll(() => counter(harness!)).toBe('02 / 03');
    await harness.page.locator('.disc-shelf__stage').focus();
    await harness.page.keyboard.press('End');
    await poll(() => counter(harness!)).toBe('03 / 03');
    await harness.page.keyboard.press('Home');
    await poll(() => counter(harness!)).toBe('01 / 03');
    const box = (await harness.page.locator('.disc-shelf__stage').boundingBox())!;
    await harness.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await harness.page.mouse.wheel(0, 340);
    await poll(() => counter(harness!)).toBe('02 / 03');
    await expect(harness.page.locator('.disc-shelf__title').textContent()).resolves.toBe('光盘1');
  });

  it('takes an arrow key pressed the moment the shelf appears', async () => {
    harness = await openLibraryHarness();
    await harness.page.evaluate((r) => localStorage.setItem('nelva-gallery-v1', JSON.stringify(r)), records);
    // Pressed in the same task that shows the counter, before the browser paints it.
    await harness.page.addInitScript(() => {
      new MutationObserver((_, observer) => {
        if (document.querySelector('.disc-shelf__counter')?.textContent !== '01 / 03') return;
        observer.disconnect();
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight' }));
      }).observe(document, { childList: true, subtree: true, characterData: true });
    });
    await harness.page.reload();
    await poll(() => counter(harness!)).toBe('02 / 03');
  });

  it('with reduced motion jumps straight to the next disc, which does not spin', async () => {
    harness = await openLibraryHarness();
    await harness.page.emulateMedia({ reducedMotion: 'reduce' });
    await harness.page.evaluate((r) => localStorage.setItem('nelva-gallery-v1', JSON.stringify(r)), records);
    await harness.page.reload();
    const centre = harness.page.getByRole('button', { name: '打开光盘0' });
    // the last turn of the transform is the disc's own rotation, which carries the spin
    const ownRotation = () => centre.evaluate((el) => /rotateZ\(([^)]*)\)$/.exec((el as HTMLElement).style.transform)?.[1]);
    await centre.waitFor();
    // A spinning disc turns a little in every frame.
    await harness.page.evaluate(() => new Promise<void>((resolve) => {
      let left = 10;
      const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    }));
    expect(await ownRotation()).toBe('0deg');

    await harness.page.keyboard.press('ArrowRight');
    await harness.page.getByRole('button', { name: '打开光盘1' }).waitFor();
    await expect(counter(harness)).resolves.toBe('02 / 03');
  });

});
