// The explorer engine is its own module, fetched only when a world is
// prefetched or opened; one import per page, shared by every caller.
import { whenIdle } from '../shared/idle';
import { isUltraOnIntegrated, renderProfile } from '../shared/tiers';
import type { WorldRecord } from './world-record';
import { chooseRouteForWorld, relayWorldUrl } from './world-route';

export type EngineModule = typeof import('./engine');

export const ENGINE_URL = '/world/engine.js?v=3';
export const ENGINE_LOAD_FAILED = '漫游引擎没能载入，请检查网络后重试。';
// The page's own copy of three.js marks the window; the engine brings its own.
const SCENE_LIBRARY_MARK = '__THREE__';

let engine: Promise<EngineModule> | null = null;

/** Imports the engine once per page; a failed import is tried again by the next call. */
export function loadWorldEngine(importer: (url: string) => Promise<unknown> = (url) => import(/* @vite-ignore */ url)): Promise<EngineModule> {
  if (engine) return engine;
  const w = window as unknown as Record<string, unknown>;
  const had = SCENE_LIBRARY_MARK in w;
  const mark = w[SCENE_LIBRARY_MARK];
  delete w[SCENE_LIBRARY_MARK];
  const restore = () => {
    if (had) w[SCENE_LIBRARY_MARK] = mark;
  };
  const loading = importer(ENGINE_URL).then(
    (module) => {
      restore();
      return module as EngineModule;
    },
    (cause: unknown) => {
      restore();
      if (engine === loading) engine = null;
      const message = (cause as { message?: unknown } | null)?.message;
      throw new Error(typeof message === 'string' && message ? `${ENGINE_LOAD_FAILED}（${message}）` : ENGINE_LOAD_FAILED);
    },
  );
  engine = loading;
  return loading;
}

export type StartQuality = '100k' | '500k';

export function worldStartQuality(): StartQuality {
  try {
    const profile = renderProfile();
    return isUltraOnIntegrated(profile) || profile.tier === 'low' ? '100k' : '500k';
  } catch {
    return '100k';
  }
}

/** The splat file to show first: the start quality's, else the nearest other. */
export function firstWorldFile(world: WorldRecord, start: StartQuality = worldStartQuality()): string | undefined {
  const order = start === '500k' ? (['500k', '100k', 'full_res'] as const) : (['100k', '500k', 'full_res'] as const);
  return order.map((level) => world.splats[level]).find((url) => !!url);
}

const prefetched = new Set<string>();

function savesData(): boolean {
  try {
    return (navigator as Navigator & { connection?: { saveData?: boolean } }).connection?.saveData === true;
  } catch {
    return false;
  }
}

function idle(): Promise<void> {
  return new Promise((resolve) => whenIdle(resolve, 4000, 1200));
}

/** Warms the world cache with the first file and the collider, once per world and page. */
export async function prefetchWorld(world: WorldRecord | null | undefined): Promise<void> {
  if (!world || world.demo || prefetched.has(world.id) || savesData()) return;
  prefetched.add(world.id);
  try {
    await chooseRouteForWorld(world);
    await idle();
    const module = await loadWorldEngine();
    const files = [firstWorldFile(world), world.collider].filter((url): url is string => !!url).map(relayWorldUrl);
    await module.prefetch(files);
  } catch (error) {
    prefetched.delete(world.id);
    console.warn('[world] 预取世界文件失败：', error);
  }
}

export interface WorldScene {
  url: string;
  format: 'splat' | 'ply';
}

export type EngineAssets = Parameters<EngineModule['createWorldEngine']>[0]['assets'];

/** What the engine loads: the work's own scene for a demo, else the world's files through the chosen route. */
export function worldEngineAssets(world: WorldRecord, scene: WorldScene | undefined): EngineAssets | null {
  if (world.demo) return scene ? { splats: { '500k': scene.url }, format: scene.format, coordinate: 'opencv' } : null;
  const splats = Object.fromEntries(Object.entries(world.splats).map(([level, url]) => [level, relayWorldUrl(url)]));
  return {
    splats,
    format: 'spz',
    collider: relayWorldUrl(world.collider),
    metricScale: world.metricScale,
    groundOffset: world.groundOffset,
    coordinate: 'opencv',
  };
}
