// The page root's shared state: the current tab with its route counter, the
// landing/workspace hand-over, whether a development runs, and the work open
// in the studio and retouch tabs. Pages import the operations; React reads
// through usePageState.
import { useSyncExternalStore } from 'react';

export type PageId = 'home' | 'create' | 'studio' | 'enhance' | 'gallery';
export const PAGE_IDS: readonly PageId[] = ['home', 'create', 'studio', 'enhance', 'gallery'];

export type ShowcaseMotion = 'enter' | 'return' | null;

export interface PageState {
  page: PageId;
  /** Raised on every page switch; each raise plays the route wipe. */
  route: number;
  /** Whether the user has left the landing showcase for the workspace. */
  entered: boolean;
  showcaseMotion: ShowcaseMotion;
  /** Set once the staged warm-up has reached its first stage. */
  warm: boolean;
  diagnosticsOpen: boolean;
  /** The create page stays mounted while it is busy or holds a photo. */
  createHeld: boolean;
  /** A photo is being uploaded and developed into a scene. */
  developing: boolean;
}

let state: PageState = {
  page: 'home',
  route: 0,
  entered: false,
  showcaseMotion: null,
  warm: false,
  diagnosticsOpen: false,
  createHeld: false,
  developing: false,
};
const listeners = new Set<() => void>();

function update(patch: Partial<PageState>): void {
  state = { ...state, ...patch };
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function getPageState(): PageState {
  return state;
}

export function usePageState(): PageState {
  return useSyncExternalStore(subscribe, getPageState, getPageState);
}

export function currentPage(): PageId {
  return state.page;
}

/** Switches tab; the current tab neither scrolls nor wipes. */
export function setPage(page: PageId): void {
  if (page === state.page) return;
  update({ page, route: state.route + 1 });
  try {
    window.scrollTo({ top: 0, behavior: 'instant' });
  } catch {
    // no window (tests)
  }
}

export function setShowcase(patch: Pick<Partial<PageState>, 'entered' | 'showcaseMotion'>): void {
  update(patch);
}

export function setWarm(): void {
  if (!state.warm) update({ warm: true });
}

export function setCreateHeld(held: boolean): void {
  if (held !== state.createHeld) update({ createHeld: held });
}

export function setDeveloping(developing: boolean): void {
  if (developing !== state.developing) update({ developing });
}

export function setDiagnosticsOpen(open: boolean): void {
  update({ diagnosticsOpen: open });
}

// ---- the current work (typed by the works library) ----

let currentWork: unknown = null;
const workListeners = new Set<() => void>();

export function getCurrentWork<W = unknown>(): W | null {
  return currentWork as W | null;
}

export function setCurrentWork<W>(work: W | null): void {
  if (work === currentWork) return;
  currentWork = work;
  for (const listener of [...workListeners]) listener();
}

function subscribeWork(listener: () => void): () => void {
  workListeners.add(listener);
  return () => workListeners.delete(listener);
}

export function useCurrentWork<W = unknown>(): W | null {
  return useSyncExternalStore(subscribeWork, getCurrentWork<W>, getCurrentWork<W>);
}
