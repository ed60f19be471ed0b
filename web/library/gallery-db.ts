// The works database: one shared connection, reopened after a failure or
// when another page upgrades it, and a promise wrapper for transactions.

const DB_NAME = 'nelva-gallery';
const DB_VERSION = 1;
export const WORKS = 'works';
export const ASSETS = 'assets';

let connection: Promise<IDBDatabase> | null = null;

export function abortError(message: string): DOMException {
  return new DOMException(message, 'AbortError');
}

function open(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === 'undefined' || !indexedDB) {
      reject(new Error('这个浏览器无法使用作品存储。'));
      return;
    }
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(DB_NAME, DB_VERSION);
    } catch (e) {
      reject(e instanceof Error ? e : new Error('无法打开作品存储。'));
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(WORKS)) db.createObjectStore(WORKS, { keyPath: 'id' });
      if (!db.objectStoreNames.contains(ASSETS)) db.createObjectStore(ASSETS, { keyPath: 'id' });
    };
    request.onblocked = () => reject(new Error('作品存储正在被另一页面更新，请稍后重试。'));
    request.onerror = () => reject(request.error ?? new Error('无法打开作品存储。'));
    request.onsuccess = () => {
      const db = request.result;
      db.onversionchange = () => {
        db.close();
        connection = null;
      };
      resolve(db);
    };
  });
}

/** The shared connection; a failed open is retried by the next use. */
export function galleryDb(): Promise<IDBDatabase> {
  if (!connection) {
    connection = open();
    connection.catch(() => {
      connection = null;
    });
  }
  return connection;
}

/**
 * Runs `body` in one transaction; `body` returns a reader of its result,
 * called once the transaction has completed. `body` may throw to abort it.
 */
export async function transact<T>(
  stores: string | string[],
  mode: IDBTransactionMode,
  body: (tx: IDBTransaction) => () => T,
): Promise<T> {
  const db = await galleryDb();
  return new Promise<T>((resolve, reject) => {
    const tx = db.transaction(stores, mode);
    let read: () => T = () => undefined as T;
    let failure: unknown;
    let errored = false;
    tx.oncomplete = () => resolve(read());
    tx.onerror = () => {
      errored = true;
    };
    tx.onabort = () =>
      reject(failure ?? tx.error ?? (errored ? new Error('作品存储失败。') : abortError('作品存储已中断。')));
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
  request.onsuccess = () => then(request.result);
}

/** For tests: forget the shared connection. */
export function resetGalleryConnection(): void {
  connection = null;
}
