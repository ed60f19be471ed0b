// Cancellation helpers shared by every request of the page.
import { abortError, signalReason, timeoutError } from './errors';

export interface CombinedSignal {
  signal: AbortSignal;
  /** True once the time limit (not a source signal) cancelled the result. */
  readonly timedOut: boolean;
  dispose(): void;
}

/** One signal that follows all given signals and, optionally, a time limit. */
export function combineSignals(signals: ReadonlyArray<AbortSignal | null | undefined>, timeoutMs?: number): CombinedSignal {
  const controller = new AbortController();
  const cleanups: Array<() => void> = [];
  let timedOut = false;

  const abortFrom = (source: AbortSignal) => {
    if (!controller.signal.aborted) controller.abort(source.reason ?? abortError('操作已取消'));
  };
  for (const source of new Set(signals)) {
    if (!source) continue;
    if (source.aborted) {
      abortFrom(source);
      continue;
    }
    const onAbort = () => abortFrom(source);
    source.addEventListener('abort', onAbort, { once: true });
    cleanups.push(() => source.removeEventListener('abort', onAbort));
  }
  if (timeoutMs !== undefined && !controller.signal.aborted) {
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort(timeoutError('请求超时'));
    }, Math.max(0, timeoutMs));
    cleanups.push(() => clearTimeout(timer));
  }
  return {
    signal: controller.signal,
    get timedOut() {
      return timedOut;
    },
    dispose() {
      for (const cleanup of cleanups.splice(0)) cleanup();
    },
  };
}

export function isOffline(): boolean {
  return globalThis.navigator?.onLine === false;
}

const OFFLINE_PAUSE_MS = 30_000;

/**
 * Waits between attempts. Ends early when the browser comes back online or the
 * page becomes visible again while online; rejects when the signal is cancelled.
 */
export function retryPause(ms: number, signal?: AbortSignal): Promise<void> {
  if (signal?.aborted) return Promise.reject(signalReason(signal));
  return new Promise<void>((resolve, reject) => {
    const win = globalThis as unknown as Partial<EventTarget>;
    const doc = globalThis.document as Document | undefined;
    const settle = (action: () => void) => {
      clearTimeout(timer);
      win.removeEventListener?.('online', onOnline);
      doc?.removeEventListener('visibilitychange', onVisible);
      signal?.removeEventListener('abort', onAbort);
      action();
    };
    const onOnline = () => {
      if (!isOffline()) settle(resolve);
    };
    const onVisible = () => {
      if (doc?.visibilityState === 'visible' && !isOffline()) settle(resolve);
    };
    const onAbort = () => settle(() => reject(signalReason(signal!)));
    const timer = setTimeout(() => settle(resolve), isOffline() ? OFFLINE_PAUSE_MS : ms);
    win.addEventListener?.('online', onOnline);
    doc?.addEventListener('visibilitychange', onVisible);
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

/** A plain wait that rejects with the signal's reason when cancelled. */
export function sleep(ms: number, signal?: AbortSignal): Promise<void> {
  if (signal?.aborted) return Promise.reject(signalReason(signal));
  return new Promise<void>((resolve, reject) => {
    const onAbort = () => {
      clearTimeout(timer);
      reject(signalReason(signal!));
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}
