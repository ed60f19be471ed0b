// Saving a 200 MB scene into the works library, as a ratio to a bare
// IndexedDB put of a blob of the same size in the same browser. Each path
// gets a blob of its own every round, so neither reuses a blob the browser
// has already stored. Run by hand:
//   npx vitest run --config bench/vitest.bench.config.ts bench/library-save.bench.ts
import { it } from 'vitest';
import { openLibraryHarness } from '../web/library/testing/harness-page';

const SCENE_MB = 200;
const ROUNDS = 3;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

it('saving a 200 MB scene compared with a bare put', async () => {
  const harness = await openLibraryHarness();
  try {
    const result = await harness.page.evaluate(
      async ({ mb, rounds }) => {
        const lib = (window as any).lumoraLibrary;
        await lib.listWorks(); // creates the library's stores
        const freshScene = (fill: number) => new Blob([new Uint8Array(mb * 1024 * 1024).fill(fill)]);
        const photo = await new Promise<Blob>((resolve) => {
          const c = document.createElement('canvas');
          c.width = 64;
          c.height = 48;
          c.toBlob((b) => resolve(b!), 'image/jpeg');
        });
        const open = (name: string) =>
          new Promise<IDBDatabase>((resolve, reject) => {
            const r = indexedDB.open(name, 1);
            r.onupgradeneeded = () => r.result.createObjectStore('blobs', { keyPath: 'id' });
            r.onsuccess = () => resolve(r.result);
            r.onerror = () => reject(r.error);
          });
        const put = (db: IDBDatabase, store: string, value: object) =>
          new Promise<void>((resolve, reject) => {
            const tx = db.transaction(store, 'readwrite');
            tx.objectStore(store).put(value);
            tx.oncomplete = () => resolve();
            tx.onabort = () => reject(tx.error);
          });
        const bare = await open('bench-bare');
        const gallery = await open('nelva-gallery');
        const baseline: number[] = [];
        const saves: number[] = [];
        for (let i = 0; i < rounds; i++) {
          const bareScene = freshScene(2 * i);
          let t = performance.now();
          await put(bare, 'blobs', { id: `scene${i}`, blob: bareScene });
          baseline.push(performance.now() - t);

          const work = { job_id: `bench${i}`, ply_file: `scene_bench${i}.ply`, backend_url: 'http://127.0.0.1:9' };
          const id = lib.workId(work);
          await put(gallery, 'assets', { id: `${id}:original`, workId: id, kind: 'original', blob: photo, filename: 'original.jpg' });
          const scene = freshScene(2 * i + 1);
          t = performance.now();
          const saved = await lib.saveWork(work, { sceneBlob: scene });
          saves.push(performance.now() - t);
          if (saved.cacheState !== 'local') throw new Error(`save ended ${saved.cacheState}: ${saved.cacheError}`);
        }
        return { baseline, saves };
      },
      { mb: SCENE_MB, rounds: ROUNDS },
    );
    const ratio = median(result.saves) / median(result.baseline);
    console.log(
      `library-save: ${SCENE_MB} MB scene, median of ${ROUNDS}: saveWork ${median(result.saves).toFixed(0)} ms, ` +
        `bare put ${median(result.baseline).toFixed(0)} ms, ratio ${ratio.toFixed(2)}`,
    );
  } finally {
    await harness.close();
  }
});
