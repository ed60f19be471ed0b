// Which splat file a device loads, and the prefetch of the next scene's file
// and poster while the current one is on screen.
import { isDesktopClient } from '../shared/desktop-bridge';
import { liveSceneAllowed, renderProfile } from '../shared/tiers';
import type { ShowcaseScene } from './scenes';

export interface DeviceFacts {
  liveAllowed: boolean;
  tier: string;
  desktop: boolean;
  /** GB as the browser reports it; undefined when it does not. */
  memory: number | undefined;
}

export interface SceneFile {
  path: string;
  low: boolean;
}

const ASSUMED_MEMORY_GB = 8;

export function currentDeviceFacts(): DeviceFacts {
  const live = liveSceneAllowed();
  return {
    liveAllowed: live,
    tier: live ? renderProfile().tier : 'low',
    desktop: isDesktopClient(),
    memory: (navigator as Navigator & { deviceMemory?: number }).deviceMemory,
  };
}

/** The light file on devices that cannot afford the full one. */
export function sceneFile(scene: ShowcaseScene, device: DeviceFacts = currentDeviceFacts()): SceneFile {
  const smallMemory = !device.desktop && (device.memory ?? ASSUMED_MEMORY_GB) <= 4;
  const low = !device.liveAllowed || device.tier === 'low' || smallMemory;
  return { path: `/scene/${scene.id}${low ? '-lo' : ''}.ksplat?v=${scene.version}`, low };
}

export function posterPath(scene: ShowcaseScene, width: 'full' | '1440' = 'full'): string {
  return `/scene/${scene.id}-${width}-v1.webp`;
}

export function posterSrcSet(scene: ShowcaseScene): string {
  return `${posterPath(scene, '1440')} 1440w, ${posterPath(scene)} ${Math.min(scene.w, 2048)}w`;
}

export const POSTER_SIZES = '(max-aspect-ratio: 8/5) 160vh, 100vw';

interface Prefetch {
  path: string;
  controller: AbortController;
  /** The fetched file once the prefetch has ended; undefined while it runs. */
  blob?: Blob | null;
}

let prefetch: Prefetch | null = null;

function savesData(): boolean {
  return !!(navigator as Navigator & { connection?: { saveData?: boolean } }).connection?.saveData;
}

/** Fetches the scene's file into a blob and decodes its poster, unless the connection saves data. */
export function prefetchLandingScene(scene: ShowcaseScene): void {
  if (savesData()) return;
  const { path } = sceneFile(scene);
  if (prefetch?.path === path) return;
  prefetch?.controller.abort();
  const entry: Prefetch = { path, controller: new AbortController() };
  fetch(path, { signal: entry.controller.signal })
    .then((r) => (r.ok ? r.blob() : null))
    .catch(() => null)
    .then((blob) => (entry.blob = blob));
  prefetch = entry;
  const poster = new Image();
  poster.sizes = POSTER_SIZES;
  poster.srcset = posterSrcSet(scene);
  poster.src = posterPath(scene);
  poster.decode().catch(() => undefined);
}

/**
 * Hands over, and forgets, the prefetched blob when it is for `path`. A
 * prefetch still running is given up: the caller's own download reports
 * progress, which the stall watchdog needs.
 */
export function takePrefetchedScene(path: string): Blob | null {
  if (prefetch?.path !== path) return null;
  const { blob, controller } = prefetch;
  prefetch = null;
  if (blob === undefined) controller.abort();
  return blob ?? null;
}
