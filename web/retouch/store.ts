// The retouch states of this page, one per work key: read from local storage
// on first use, kept in memory, rewritten on every change, and announced to
// every subscriber. The flows and the view change states only through here.
import { useSyncExternalStore } from 'react';
import { DEFAULT_STATE, STORAGE_PREFIX, readStoredState, storedValue, type RetouchState } from './retouch-state';

const states = new Map<string, RetouchState>();
const listeners = new Set<() => void>();

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function getRetouch(key: string): RetouchState {
  if (!key) return DEFAULT_STATE;
  let state = states.get(key);
  if (!state) {
    let text: string | null = null;
    try {
      text = storage()?.getItem(STORAGE_PREFIX + key) ?? null;
    } catch {
      // unreadable storage gives the defaults
    }
    state = readStoredState(text);
    states.set(key, state);
  }
  return state;
}

/** Applies a change to a work's state, saves it (write errors ignored) and notifies. */
export function updateRetouch(key: string, change: (state: RetouchState) => Partial<RetouchState>): RetouchState {
  if (!key) return DEFAULT_STATE;
  const previous = getRetouch(key);
  const next = { ...previous, ...change(previous) };
  states.set(key, next);
  try {
    storage()?.setItem(STORAGE_PREFIX + key, storedValue(next));
  } catch {
    // a full or refused storage keeps the state in memory only
  }
  for (const listener of [...listeners]) listener();
  return next;
}

export function subscribeRetouch(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useRetouch(key: string): RetouchState {
  const read = () => getRetouch(key);
  return useSyncExternalStore(subscribeRetouch, read, read);
}

export const isBusy = (state: RetouchState): boolean => state.editing || state.rerendering;

/** Forgets the in-memory states, as a page reload would. */
export function forgetRetouchStates(): void {
  states.clear();
}
