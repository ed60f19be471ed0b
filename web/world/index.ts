// The world page, as other pages see it: the studio's world card and the
// world store's operations that other views call.
export { WorldMaker, type WorldMakerProps } from './WorldMaker';
export type { WorldScene } from './world-engine-loader';
export { WORLD_CACHE, cacheKey as worldCacheKey } from './engine/world-cache';
export { forceWorldRelay, chooseWorldRoute, relayWorldUrl, ROUTE_KEY as WORLD_ROUTE_KEY } from './world-route';
export { prefetchWorld, loadWorldEngine, worldStartQuality, worldEngineAssets, firstWorldFile } from './world-engine-loader';
export { startWorld, discardWorldTask, refreshWorld, useWorldTask } from './world-store';
export { TASKS_KEY as WORLD_TASKS_KEY, type WorldTask } from './world-tasks';
