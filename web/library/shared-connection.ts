// One IndexedDB connection shared by a page. It is opened on first use and
// forgotten whenever it stops being usable: a failed or blocked open, another
// page's upgrade (version change), or the browser closing it (storage cleared,
// disk trouble). The next use then opens a fresh one.

export interface DatabaseShape {
  name: string;
  version: number;
  /** Creates what a new or older database lacks. */
  upgrade(db: IDBDatabase): void;
}

export interface SharedConnection {
  get(): Promise<IDBDatabase>;
  /** A transaction on a live connection; a connection found closing is replaced once. */
  transaction(stores: string | string[], mode: IDBTransactionMode): Promise<IDBTransaction>;
  /** Closes and forgets the connection, as a page reload would. */
  reset(): void;
}

export const UNAVAILABLE_TEXT = '这个浏览器无法使用作品存储。';
export const OPEN_FAILED_TEXT = '无法打开作品存储。';
export const BLOCKED_TEXT = '作品存储正在被另一页面更新，请稍后重试。';

export function sharedConnection(shape: DatabaseShape): SharedConnection {
  let connection: Promise<IDBDatabase> | null = null;
  let live: IDBDatabase | null = null;

  const forget = (db: IDBDatabase) => {
    if (live !== db) return;
    live = null;
    connection = null;
  };

  const adopt = (db: IDBDatabase) => {
    live = db;
    db.onversionchange = () => {
      db.close();
      forget(db);
    };
    db.onclose = () => forget(db);
  };

  const get = () => {
    if (!connection) {
      const opening = openDatabase(shape, adopt);
      connection = opening;
      opening.catch(() => {
        if (connection === opening) connection = null;
      });
    }
    return connection;
  };

  return {
    get,
    async transaction(stores, mode) {
      const db = await get();
      try {
        return db.transaction(stores, mode);
      } catch (e) {
        if ((e as { name?: unknown })?.name !== 'InvalidStateError') throw e;
        forget(db);
        return (await get()).transaction(stores, mode);
      }
    },
    reset() {
      live?.close();
      live = null;
      connection = null;
    },
  };
}

/** Opens the database; an open that succeeds after it was given up as blocked is closed at once. */
function openDatabase(shape: DatabaseShape, adopt: (db: IDBDatabase) => void): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === 'undefined' || !indexedDB) {
      reject(new Error(UNAVAILABLE_TEXT));
      return;
    }
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(shape.name, shape.version);
    } catch (e) {
      reject(e instanceof Error ? e : new Error(OPEN_FAILED_TEXT));
      return;
    }
    let givenUp = false;
    request.onupgradeneeded = () => shape.upgrade(request.result);
    request.onblocked = () => {
      givenUp = true;
      reject(new Error(BLOCKED_TEXT));
    };
    request.onerror = () => reject(request.error ?? new Error(OPEN_FAILED_TEXT));
    request.onsuccess = () => {
      const db = request.result;
      if (givenUp) return db.close();
      adopt(db);
      resolve(db);
    };
  });
}
