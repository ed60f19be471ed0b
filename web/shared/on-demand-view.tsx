// Code fetched on first use (a page, the landing, the companion). Its load
// state lives in a small external store, so the moment the code arrives React
// renders it in a synchronous update. A `lazy` component inside `Suspense`
// waits for React's retry pass instead, which has no deadline and starts over
// after every other update: while the frame is busy (a landing scene loading,
// the companion starting, a development just finished) the fallback could
// stay up for good.
import { useEffect, useSyncExternalStore, type ComponentType, type ReactNode } from 'react';

export type ViewLoad<P> =
  | { status: 'idle' | 'loading' }
  | { status: 'ready'; component: ComponentType<P> }
  | { status: 'failed'; error: unknown };

export interface OnDemandView<P> {
  /** Fetches the code unless it is fetched or fetching; a failure is kept for the view to show. */
  load(): Promise<void>;
  /** Fetches ahead of use; a failure is forgotten, so the first use tries again. */
  prefetch(): Promise<void>;
  /** Forgets a failed load, so the next use fetches again. */
  reset(): void;
  snapshot(): ViewLoad<P>;
  subscribe(listener: () => void): () => void;
}

export function onDemandView<P>(fetchComponent: () => Promise<ComponentType<P>>): OnDemandView<P> {
  let state: ViewLoad<P> = { status: 'idle' };
  let pending: Promise<void> | null = null;
  const listeners = new Set<() => void>();
  const set = (next: ViewLoad<P>) => {
    state = next;
    for (const listener of [...listeners]) listener();
  };
  const view: OnDemandView<P> = {
    load() {
      if (state.status !== 'idle') return pending ?? Promise.resolve();
      set({ status: 'loading' });
      pending = fetchComponent()
        .then(
          (component) => set({ status: 'ready', component }),
          (error: unknown) => set({ status: 'failed', error }),
        )
        .finally(() => (pending = null));
      return pending;
    },
    prefetch: () => view.load().then(() => view.reset()),
    reset() {
      if (state.status === 'failed') set({ status: 'idle' });
    },
    snapshot: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return view;
}

/** The view's load state; the first use starts the load. */
export function useOnDemandView<P>(view: OnDemandView<P>): ViewLoad<P> {
  const state = useSyncExternalStore(view.subscribe, view.snapshot, view.snapshot);
  useEffect(() => {
    if (state.status === 'idle') void view.load();
  }, [view, state.status]);
  return state;
}

interface OnDemandProps<P> {
  view: OnDemandView<P>;
  props: P;
  /** Shown while the code loads. */
  fallback?: ReactNode;
}

/** Renders the view once its code is here; a failed load is thrown to the nearest error boundary. */
export function OnDemand<P extends object>({ view, props, fallback = null }: OnDemandProps<P>) {
  const load = useOnDemandView(view);
  if (load.status === 'failed') throw load.error;
  if (load.status !== 'ready') return <>{fallback}</>;
  const Component = load.component;
  return <Component {...props} />;
}
