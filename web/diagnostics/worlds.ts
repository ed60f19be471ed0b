// The finished worlds kept by the world page, and the check of whether the
// newest one can be entered at once from the world cache.
import { firstWorldFile, relayWorldUrl, type WorldTask, WORLD_CACHE, WORLD_TASKS_KEY, worldEngineAssets, worldStartQuality } from '../world';
import { ok, warn, type CheckResult } from './result';

export const INVALID_WORLD_LIST = '世界记录格式无效';

type WorldRecord = NonNullable<WorldTask['world']>;

export interface FinishedWorld {
  jobId: string;
  started: number;
  demo: boolean;
  world: WorldRecord;
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

/** Finished worlds from the stored task list, newest first; a list that is not a JSON object throws. */
export function finishedWorlds(stored: string | null): FinishedWorld[] {
  if (stored === null) return [];
  let tasks: unknown;
  try {
    tasks = JSON.parse(stored);
  } catch {
    throw new Error(INVALID_WORLD_LIST);
  }
  if (!isObject(tasks)) throw new Error(INVALID_WORLD_LIST);
  const found: FinishedWorld[] = [];
  for (const [jobId, task] of Object.entries(tasks)) {
    if (!isObject(task) || task.status !== 'done' || typeof task.started !== 'number') continue;
    const world = task.world;
    if (!isObject(world) || !isObject(world.splats)) continue;
    found.push({ jobId, started: task.started, demo: task.demo === true || world.demo === true, world: world as unknown as WorldRecord });
  }
  return found.sort((a, b) => b.started - a.started);
}

export function storedFinishedWorlds(): FinishedWorld[] {
  return finishedWorlds(localStorage.getItem(WORLD_TASKS_KEY));
}

/** The world's files as the engine fetches them: the file it shows first and every file it may load. */
export function worldFiles(world: WorldRecord, start: '100k' | '500k' = worldStartQuality()): { first?: string; collider?: string; all: string[] } {
  const assets = worldEngineAssets(world, undefined);
  if (!assets) return { all: [] };
  const first = relayWorldUrl(firstWorldFile(world, start));
  const splats = Object.values(assets.splats as Record<string, string | undefined>);
  const all = [...new Set([...splats, assets.collider].filter((url): url is string => !!url))];
  return { first, collider: assets.collider, all };
}

export interface CacheLookup {
  caches: CacheStorage | undefined;
  /** Origin + path of a file, as the world cache keys it. */
  key(url: string): string;
}

/** How many of the newest world's files the world cache holds, and whether the first entry is ready. */
export async function worldsCheck(worlds: readonly FinishedWorld[], lookup: CacheLookup, start?: '100k' | '500k'): Promise<CheckResult> {
  const count = worlds.length;
  if (count === 0) return warn('0 个已完成世界');
  const newest = worlds[0];
  if (newest.demo) return warn(`${count} 个已完成世界 · 最近为演示场景`);
  const { first, collider, all } = worldFiles(newest.world, start);
  if (!first) return warn(`${count} 个已完成世界 · 最近世界缺少场景文件`);
  if (!lookup.caches) return warn(`${count} 个已完成世界 · Cache Storage 不可用`);
  const cache = (await lookup.caches.has(WORLD_CACHE)) ? await lookup.caches.open(WORLD_CACHE) : undefined;
  const cached = new Set<string>();
  for (const url of all) if (cache && (await cache.match(lookup.key(url)))) cached.add(url);
  const ready = cached.has(first) && (!collider || cached.has(collider));
  const text = `${count} 个已完成世界 · 最近文件 ${cached.size} / ${all.length} 已缓存 · 首次进入${ready ? '已就绪' : '未就绪'}`;
  return ready ? ok(text) : warn(text);
}
