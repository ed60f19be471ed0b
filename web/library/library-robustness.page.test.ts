// The seeded run of saves, favourites, deletions, reloads and network faults,
// in Chromium with its real IndexedDB, against a real HTTP file service that
// sometimes breaks connections or answers with errors.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { seededRandom } from '../scene/test-fixtures';
import { testPhoto } from './testing/develop';
import { openLibraryHarness, type LibraryPage } from './testing/harness-page';

const STEPS = 500;
const CHECK_EVERY = 25;
const JOBS = ['a', 'b', 'c', 'd', 'e'];

let harness: LibraryPage;

beforeAll(async () => {
  harness = await openLibraryHarness();
  const faults = seededRandom(7);
  const photo = testPhoto();
  const scene = Buffer.alloc(2048, 7);
  harness.origin.route('GET', '/file/*', (req, res) => {
    const roll = faults();
    if (roll < 0.1) return void req.socket.destroy();
    if (roll < 0.15) return void res.writeHead(503).end();
    if (roll < 0.18) return void res.writeHead(500).end();
    const body = req.url?.endsWith('/original.jpg') ? photo : scene;
    setTimeout(() => res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': String(body.length) }).end(body), roll * 20);
  });
});

afterAll(() => harness?.close());

const workOf = (job: string) => ({ job_id: job, ply_file: `scene_${job}.ply`, backend_url: harness.url.replace(/\/$/, '') });

function evaluate<T, A>(fn: (arg: A) => T | Promise<T>, arg: A): Promise<T> {
  return harness.page.evaluate(fn as (arg: unknown) => Promise<T>, arg as unknown);
}

const startSave = (work: object) =>
  evaluate((w) => {
    const page = window as any;
    page.savesInFlight = [...(page.savesInFlight ?? []), page.lumoraLibrary.saveWork(w).catch(() => undefined)];
  }, work);

const settleSaves = () => evaluate(() => Promise.allSettled((window as any).savesInFlight ?? []).then(() => undefined), null);

/** Flips the favourite of a listed work; answers its id and new flag, or null when it is not listed. */
const toggleFavourite = (work: object) =>
  evaluate(async (w) => {
    const lib = (window as any).lumoraLibrary;
    const listed = (await lib.listWorks()).find((r: { id: string }) => r.id === lib.workId(w));
    if (!listed) return null;
    await lib.setFavourite(listed.id, !listed.fav);
    return { id: listed.id as string, fav: !listed.fav as boolean };
  }, work);

const deleteWork = (work: object) =>
  evaluate(async (w) => {
    const lib = (window as any).lumoraLibrary;
    const id = lib.workId(w);
    await lib.deleteWork(id);
    return id as string;
  }, work);

async function reload(): Promise<void> {
  await harness.page.reload();
  await harness.page.waitForFunction(() => 'lumoraLibrary' in window);
}

async function networkDrop(): Promise<void> {
  await harness.context.setOffline(true);
  await evaluate(() => new Promise((r) => setTimeout(r, 50)), null);
  await harness.context.setOffline(false);
}

/** Everything that breaks the library's promises, as readable lines (none when sound). */
async function problems(favourites: Map<string, boolean>): Promise<string[]> {
  const found = await evaluate(async (favs: Record<string, boolean>) => {
    const lib = (window as any).lumoraLibrary;
    const out: string[] = [];
    const listed: Array<{ id: string; fav: boolean; cacheState: string }> = await lib.listWorks();
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const open = indexedDB.open('nelva-gallery');
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    const tx = db.transaction(['works', 'assets'], 'readonly');
    const works = tx.objectStore('works').getAllKeys();
    const assets = tx.objectStore('assets').getAll();
    await new Promise((r) => (tx.oncomplete = r));
    db.close();
    const stored = new Set(works.result as string[]);
    for (const w of listed) if (!stored.has(w.id)) out.push(`listed without a record: ${w.id}`);
    for (const a of assets.result as Array<{ id: string; workId: string }>) if (!stored.has(a.workId)) out.push(`asset without a work: ${a.id}`);
    for (const w of listed) if (w.fav !== (favs[w.id] ?? false)) out.push(`favourite lost: ${w.id}`);
    return { out, local: listed.filter((w) => w.cacheState === 'local') };
  }, Object.fromEntries(favourites));

  // every local work opens with the network gone
  await harness.context.setOffline(true);
  const opened = await evaluate(async (local: object[]) => {
    const lib = (window as any).lumoraLibrary;
    const out: string[] = [];
    for (const w of local as Array<{ id: string }>) {
      try {
        await lib.openWork(w);
        const current = lib.getCurrentWork();
        if (current?.id !== w.id || !(current.offline_viewer_url || current.offline_ply_url)) out.push(`opened without its stored scene: ${w.id}`);
      } catch (e) {
        out.push(`does not open offline: ${w.id}: ${String(e)}`);
      }
    }
    return out;
  }, found.local);
  await harness.context.setOffline(false);
  return [...found.out, ...opened];
}

it(`keeps its invariants through ${STEPS} random operations on the browser's own storage`, async () => {
  const next = seededRandom(20261213);
  const favourites = new Map<string, boolean>();
  let localSeen = 0;
  const check = async () => {
    await settleSaves();
    expect(await problems(favourites)).toEqual([]);
    localSeen += (await evaluate(async () => (await (window as any).lumoraLibrary.listWorks()).filter((w: { cacheState: string }) => w.cacheState === 'local').length, null)) as number;
  };

  for (let step = 0; step < STEPS; step++) {
    const work = workOf(JOBS[Math.floor(next() * JOBS.length)]);
    const roll = next();
    if (roll < 0.45) await startSave(work);
    else if (roll < 0.68) {
      const toggled = await toggleFavourite(work);
      if (toggled) favourites.set(toggled.id, toggled.fav);
    } else if (roll < 0.86) favourites.delete(await deleteWork(work));
    else if (roll < 0.95) await networkDrop();
    else {
      // running saves end with the page
      await reload();
      expect(await problems(favourites)).toEqual([]);
    }
    if (step % CHECK_EVERY === CHECK_EVERY - 1) await check();
  }
  await check();
  // the run is only meaningful when saves did complete along the way
  expect(localSeen).toBeGreaterThan(0);
}, 600_000);
