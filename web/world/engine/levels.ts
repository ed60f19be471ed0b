// Detail levels of a world: which exist, which one a wish resolves to, which
// file type a URL carries, and which level is shown first.

export const LEVELS = ['100k', '500k', 'full_res'] as const;
export type Level = (typeof LEVELS)[number];
export type SplatFormat = 'ksplat' | 'ply' | 'splat' | 'spz';

const FORMATS: readonly string[] = ['ksplat', 'ply', 'splat', 'spz'];

export type LevelFiles = Partial<Record<string, string | null | undefined>>;

/** Indices (fixed order) of the levels whose file is a non-empty URL. */
export function availableLevels(splats: LevelFiles | undefined): number[] {
  return LEVELS.flatMap((name, i) => (typeof splats?.[name] === 'string' && splats[name] !== '' ? [i] : []));
}

/**
 * The highest available level not above the wanted one; the first available
 * when none is, or when the wish names no level. −1 when nothing is available.
 */
export function resolveLevel(available: readonly number[], wanted: string | undefined): number {
  if (available.length === 0) return -1;
  const index = LEVELS.indexOf(wanted as Level);
  if (index < 0) return available[0];
  const fitting = available.filter((i) => i <= index);
  return fitting.length > 0 ? fitting[fitting.length - 1] : available[0];
}

/** Path of a URL without query and fragment. */
export function urlPath(url: string): string {
  return url.split(/[?#]/, 1)[0];
}

/** Last path segment of a URL without query, used as the splat file's name. */
export function fileNameOf(url: string): string {
  const path = urlPath(url);
  return path.slice(path.lastIndexOf('/') + 1);
}

/** Declared format, else the URL's extension when it is a known one, else "spz". */
export function formatOf(url: string, declared?: string): SplatFormat {
  if (declared && FORMATS.includes(declared)) return declared as SplatFormat;
  const path = urlPath(url);
  const dot = path.lastIndexOf('.');
  const ext = dot >= 0 ? path.slice(dot + 1).toLowerCase() : '';
  return FORMATS.includes(ext) ? (ext as SplatFormat) : 'spz';
}

export interface LevelPlan {
  goal: number;
  cap: number;
  first: number;
}

/**
 * Goal, cap and first level at start-up. The first level is the wished start
 * level (never above the goal), unless a higher one up to the goal is cached
 * already: the best cached file is shown at once.
 */
export async function planLevels(
  available: readonly number[],
  wish: { quality?: string; startQuality?: string; autoQuality: boolean },
  isCached: (level: number) => Promise<boolean>,
): Promise<LevelPlan> {
  const goal = resolveLevel(available, wish.quality);
  const cap = wish.autoQuality ? available[available.length - 1] : goal;
  let first = Math.min(wish.startQuality !== undefined ? resolveLevel(available, wish.startQuality) : available[0], goal);
  for (const level of available.filter((i) => i > first && i <= goal).reverse()) {
    if (await isCached(level)) {
      first = level;
      break;
    }
  }
  return { goal, cap, first };
}
