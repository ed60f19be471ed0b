import { beforeEach, expect, it, vi } from 'vitest';
import { FakeFiles, freshPage, reloadPage, transientError } from './test-support';

const files = vi.hoisted(() => ({ current: null as unknown as import('./test-support').FakeFiles }));

vi.mock('../service', () => ({
  fileUrl: () => '',
  rememberJobFiles: () => undefined,
  isOffline: () => false,
  retryPause: () => new Promise((r) => setTimeout(r, 1)),
  requestMobilePreview: async (work: object) => work,
}));
vi.mock('../scene', () => ({
  fetchJobFile: (_job: string, name: string, _address: string, options: { signal?: AbortSignal }) => files.current.fetch(name, options?.signal),
}));

import { transact } from './gallery-db';
import { saveWork } from './save-work';
import { deleteWork, listWorks, loadStoredScene, getWorkAsset, setFavourite } from './store';
import { seededRandom } from '../scene/test-fixtures';
import { normalizeWork, type WorkAsset, type WorkRecord } from './work-record';

const JOBS = ['a', 'b', 'c', 'd', 'e'];
const workOf = (job: string) => ({ job_id: job, ply_file: `scene_${job}.ply`, backend_url: 'http://127.0.0.1:9' });
const idOf = (job: string) => normalizeWork(workOf(job)).id;

/** Every download answers after a short delay, sometimes with a network drop or a final error. */
function flakyFiles(next: () => number): FakeFiles {
  const outcome = async () => {
    await new Promise((r) => setTimeout(r, next() * 3));
    const roll = next();
    if (roll < 0.15) throw transientError();
    if (roll < 0.2) throw new Error('作品下载失败（500）。请重试，已有作品不会丢失。');
    return new Blob([new Uint8Array(16)]);
  };
  const fake = new FakeFiles();
  for (const job of JOBS) fake.serve(`scene_${job}.ply`, outcome);
  return fake.serve('original.jpg', outcome);
}

async function storedIds(): Promise<{ works: Set<string>; assetOwners: string[] }> {
  return transact(['works', 'assets'], 'readonly', (tx) => {
    const works = tx.objectStore('works').getAllKeys();
    const assets = tx.objectStore('assets').getAll();
    return () => ({ works: new Set(works.result as string[]), assetOwners: (assets.result as WorkAsset[]).map((a) => a.workId) });
  });
}

async function checkInvariants(favourites: Map<string, boolean>): Promise<void> {
  const listed = await listWorks();
  const { works, assetOwners } = await storedIds();
  for (const work of listed) expect(works.has(work.id)).toBe(true);
  for (const owner of assetOwners) expect(works.has(owner)).toBe(true);
  for (const work of listed) expect(work.fav).toBe(favourites.get(work.id) ?? false);
  for (const work of listed.filter((w: WorkRecord) => w.cacheState === 'local')) {
    const scene = await loadStoredScene(work, false);
    expect(scene.ply ?? scene.viewer).toBeDefined();
    expect(await getWorkAsset(work.id, 'original')).toBeDefined();
  }
}

beforeEach(() => freshPage());

it('keeps its invariants through 500 random saves, favourites, deletions, reloads and faults', async () => {
  const next = seededRandom(20261213);
  files.current = flakyFiles(next);
  const favourites = new Map<string, boolean>();
  let inFlight: Promise<unknown>[] = [];
  const settle = async () => {
    await Promise.allSettled(inFlight);
    inFlight = [];
  };

  for (let step = 0; step < 500; step++) {
    const job = JOBS[Math.floor(next() * JOBS.length)];
    const roll = next();
    if (roll < 0.45) {
      inFlight.push(saveWork(workOf(job)));
    } else if (roll < 0.7) {
      const listed = (await listWorks()).find((w) => w.id === idOf(job));
      if (listed) {
        await setFavourite(listed.id, !listed.fav);
        favourites.set(listed.id, !listed.fav);
      }
    } else if (roll < 0.9) {
      await deleteWork(idOf(job));
      favourites.delete(idOf(job));
    } else {
      // a reload: running saves end with the page
      await settle();
      reloadPage();
      await checkInvariants(favourites);
    }
    if (step % 25 === 24) {
      await settle();
      await checkInvariants(favourites);
    }
  }
  await settle();
  await checkInvariants(favourites);
}, 60_000);
