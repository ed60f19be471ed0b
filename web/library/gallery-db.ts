// The works database: its shape, its shared connection and a promise
// wrapper for transactions that always settles.
import { sharedConnection } from './shared-connection';

const DB_NAME = 'nelva-gallery';
const DB_VERSION = 1;
export const WORKS = 'works';
export const ASSETS = 'assets';

const gallery = sharedConnection({
  name: DB_NAME,
  version: DB_VERSION,
  upgrade(db) {
    if (!db.objectStoreNames.contains(WORKS)) db.createObjectStore(WORKS, { keyPath: 'id' });
    if (!db.objectStoreNames.contains(ASSETS)) db.createObjectStore(ASSETS, { keyPath: 'id' });
  },
});

/** What made a transaction fail inside a request's handler, reported instead of a bare abort. */
const handlerFailures = new WeakMap<IDBTransaction, unknown>();

export function abortError(message: string): DOMException {
  return new DOMException(message, 'AbortError');
}

/** The shared connection; a failed open is retried by the next use. */
export function galleryDb(): Promise<IDBDatabase> {
  return gallery.get();
}

/**
 * Runs `body` in one transaction; `body` returns a reader of its result,
 * called once the transaction has completed. `body`, a request handler or
 * the reader may throw: the transaction then fails with that error.
 */
export async function transact<T>(
  stores: string | string[],
  mode: IDBTransactionMode,
  body: (tx: IDBTransaction) => () => T,
): Promise<T> {
  const tx = await gallery.transaction(stores, mode);
  return new Promise<T>((resolve, reject) => {
    let read: () => T = () => undefined as T;
    let failure: unknown;
    let errored = false;
    tx.oncomplete = () => {
      try {
        resolve(read());
      } catch (e) {
        reject(e);
      }
    };
    tx.onerror = () => {
      errored = true;
    };
    tx.onabort = () =>
      reject(
        failure ??
          handlerFailures.get(tx) ??
          tx.error ??
          (errored ? new Error('作品存储失败。') : abortError('作品存储已中断。')),
      );
    try {
      read = body(tx);
    } catch (e) {
      failure = e;
      tx.abort();
    }
  });
}

/** Reads a request's result once it succeeds, inside a running transaction. */
export function requestValue<T>(request: IDBRequest<T>, then: (value: T) => void): void {
  request.onsuccess = () => {
    try {
      then(request.result);
    } catch (e) {
      const tx = request.transaction;
      if (!tx) throw e;
      handlerFailures.set(tx, e);
      tx.abort();
    }
  };
}

/** For tests: forget the shared connection. */
export function resetGalleryConnection(): void {
  gallery.reset();
}
