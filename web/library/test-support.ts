// Unit-test stand-ins for what a page gives the library: a window that carries
// events, local storage, a fresh in-memory IndexedDB per test, and a
// scriptable service whose downloads can be held back or made to fail.
import { IDBFactory } from 'fake-indexeddb';
import { resetGalleryConnection } from './gallery-db';
import { resetLibraryMemory } from './store';

class MemoryStorage {
  private items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, String(value));
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  clear() {
    this.items.clear();
  }
}

type Global = Record<string, unknown>;

export function freshPage(): void {
  const g = globalThis as unknown as Global;
  g.window = new EventTarget();
  g.localStorage = new MemoryStorage();
  g.indexedDB = new IDBFactory();
  resetGalleryConnection();
  resetLibraryMemory();
}

/** A page reload: memory is gone, storage stays. */
export function reloadPage(): void {
  resetGalleryConnection();
  resetLibraryMemory();
}

type Outcome = Blob | Error | (() => Promise<Blob>);

/** Files the fake service serves, each answering with a queue of outcomes. */
export class FakeFiles {
  private queues = new Map<string, Outcome[]>();
  calls: string[] = [];

  serve(name: string, ...outcomes: Outcome[]): this {
    this.queues.set(name, outcomes);
    return this;
  }

  async fetch(name: string, signal?: AbortSignal): Promise<Blob> {
    this.calls.push(name);
    const queue = this.queues.get(name) ?? [];
    const next = queue.length > 1 ? queue.shift()! : queue[0];
    if (!next) throw new Error(`作品下载失败（404）。请重试，已有作品不会丢失。`);
    if (signal?.aborted) throw signal.reason;
    if (next instanceof Error) throw next;
    return typeof next === 'function' ? next() : next;
  }
}

/** A promise released from outside, for holding a download mid-way. */
export function gate<T = void>(): { promise: Promise<T>; open: (v: T) => void } {
  let open!: (v: T) => void;
  const promise = new Promise<T>((resolve) => {
    open = resolve;
  });
  return { promise, open };
}

export const transientError = (message = '场景下载连接中断，请检查网络后重试。') =>
  Object.assign(new Error(message), { transient: true });
