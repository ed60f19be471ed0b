// Where edits are made: the service's own editor ("site") or an outside model
// with the user's key ("custom"). Kept in page memory only; a reload resets it
// and the key is never written anywhere.
import { useSyncExternalStore } from 'react';

export interface ApiSource {
  mode: 'site' | 'custom';
  apiKey: string;
  model: string;
}

export const SITE_SOURCE: Readonly<ApiSource> = Object.freeze({ mode: 'site', apiKey: '', model: '' });

let source: ApiSource = SITE_SOURCE;
const listeners = new Set<() => void>();

export function getApiSource(): ApiSource {
  return source;
}

export function setApiSource(change: Partial<ApiSource>): void {
  source = { ...source, ...change };
  for (const listener of [...listeners]) listener();
}

export function resetApiSource(): void {
  setApiSource(SITE_SOURCE);
}

export function useApiSource(): ApiSource {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getApiSource,
    getApiSource,
  );
}

/** Custom mode without a key cannot send. */
export const missingKey = (s: ApiSource): boolean => s.mode === 'custom' && !s.apiKey.trim();

/** The key fields of an edit request: only in custom mode with a key. */
export function editCredentials(s: ApiSource): { ark_api_key?: string; ark_model?: string } {
  if (s.mode !== 'custom' || !s.apiKey.trim()) return {};
  const model = s.model.trim();
  return { ark_api_key: s.apiKey.trim(), ...(model ? { ark_model: model } : {}) };
}
