// The works database's connection and transactions in Chromium's own
// IndexedDB: every call settles, and a connection that stopped being usable
// is replaced by a fresh one.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HARNESS_PORT, openLibraryHarness, type LibraryPage } from './testing/harness-page';

let harness: LibraryPage;

beforeAll(async () => {
  harness = await openLibraryHarness();
});

afterAll(() => harness?.close());

function evaluate<T, A>(fn: (arg: A) => T | Promise<T>, arg: A): Promise<T> {
  return harness.page.evaluate(fn as (arg: unknown) => Promise<T>, arg as unknown);
}

/** Records a work and answers whether the database (read over a connection of its own) holds it. */
const recordAndCheck = (job: string) =>
  evaluate(async (jobId) => {
    const lib = (window as any).lumoraLibrary;
    const work = { job_id: jobId, ply_file: `scene_${jobId}.ply`, backend_url: 'http://127.0.0.1:9' };
    const outcome = await lib.recordWork(work).then(
      () => 'recorded',
      (e: Error) => `refused: ${e.name} ${e.message}`,
    );
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const open = indexedDB.open('nelva-gallery');
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    const read = db.transaction('works').objectStore('works').getKey(lib.workId(work));
    const stored = await new Promise((resolve) => (read.onsuccess = () => resolve(read.result !== undefined)));
    db.close();
    return { outcome, stored };
  }, job);

describe('works database', () => {
  it('settles a transaction whose result reader throws', async () => {
    const outcome = await evaluate(async () => {
      const { transact } = (window as any).lumoraLibrary.db;
      const unreadable = transact('works', 'readonly', () => () => {
        throw new Error('unreadable record');
      }).then(
        () => 'resolved',
        (e: Error) => e.message,
      );
      // a write to the same store runs only after the read's transaction ended
      const later = transact('works', 'readwrite', (tx: IDBTransaction) => {
        tx.objectStore('works').delete('none');
        return () => 'still waiting';
      });
      return Promise.race([unreadable, later]);
    }, null);
    expect(outcome).toBe('unreadable record');
  });

  it.each([
    ['the page closed it', 'c1', async () => evaluate(async () => (await (window as any).lumoraLibrary.db.galleryDb()).close(), null)],
    [
      'the browser closed it when the site data was cleared',
      'c2',
      async () => {
        await evaluate(async () => {
          const db: IDBDatabase = await (window as any).lumoraLibrary.db.galleryDb();
          db.addEventListener('close', () => ((window as any).connectionClosed = true));
        }, null);
        const cdp = await harness.context.newCDPSession(harness.page);
        await cdp.send('Storage.clearDataForOrigin', { origin: `http://127.0.0.1:${HARNESS_PORT}`, storageTypes: 'indexeddb' });
        await harness.page.waitForFunction(() => (window as any).connectionClosed === true);
        await cdp.detach();
      },
    ],
  ])('reopens the database after %s', async (_name, job, close) => {
    expect(await recordAndCheck(`${job}-before`)).toEqual({ outcome: 'recorded', stored: true });
    await close();
    expect(await recordAndCheck(job)).toEqual({ outcome: 'recorded', stored: true });
  });

  it('refuses a blocked open and closes the connection that opens once the blocker leaves', async () => {
    const result = await evaluate(async () => {
      const { sharedConnection } = (window as any).lumoraLibrary.db;
      const name = 'blocked-open-probe';
      const rawOpen = (version: number) =>
        new Promise<IDBDatabase>((resolve) => {
          const r = indexedDB.open(name, version);
          r.onsuccess = () => resolve(r.result);
        });
      // an older connection that does not give way to an upgrade
      const blocker = await rawOpen(1);
      const requests: IDBOpenDBRequest[] = [];
      const open = indexedDB.open.bind(indexedDB);
      indexedDB.open = (...args: [string, number?]) => {
        const request = open(...args);
        requests.push(request);
        return request;
      };
      const shared = sharedConnection({
        name,
        version: 2,
        upgrade: (db: IDBDatabase) => db.objectStoreNames.contains('s') || db.createObjectStore('s'),
      });
      const refusal = await shared.get().then(
        () => 'opened',
        (e: Error) => e.message,
      );
      delete (indexedDB as { open?: unknown }).open;

      const late = requests[0];
      const lateSuccess = new Promise((resolve) => late.addEventListener('success', () => setTimeout(resolve)));
      blocker.close();
      await lateSuccess;
      let lateStillOpen = true;
      try {
        late.result.transaction('s');
      } catch (e) {
        lateStillOpen = (e as Error).name !== 'InvalidStateError';
      }
      const reopened = await shared.get().then((db: IDBDatabase) => db.version);
      shared.reset();
      return { refusal, lateStillOpen, reopened };
    }, null);
    expect(result).toEqual({ refusal: '作品存储正在被另一页面更新，请稍后重试。', lateStillOpen: false, reopened: 2 });
  });
});
