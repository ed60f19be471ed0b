// The world explorer module, built on its own and served as /world/engine.js.
import { browserServices, prefetchFiles } from './world-cache';

export { createWorldEngine, type WorldEngine, type WorldEngineOptions, type WorldAssets } from './engine';

export const version = '1.1.1';

/** Warms the world cache with the files, one after another; failures are ignored. */
export function prefetch(urls: readonly (string | null | undefined)[], signal?: AbortSignal): Promise<void> {
  return prefetchFiles(urls, signal, browserServices());
}
