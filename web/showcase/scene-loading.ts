// How the landing's live view gets what it needs before its first frame: the
// scene's bytes under a stall watchdog, and the splat viewer kit fetched
// alongside. Only the download and the processing count towards the
// watchdog, and progress is passed on only when what it shows changes.
import type { ProgressReport } from './hero-loader';

export const WATCHDOG_DOWNLOAD_MS = 20000;
export const WATCHDOG_PROCESS_MS = 45000;

/** Calls `onStall` when armed and not re-armed or disarmed in time. */
export class Watchdog {
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly onStall: () => void) {}

  arm(ms: number): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(this.onStall, ms);
  }

  disarm(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
  }
}

export const sameProgress = (a: ProgressReport | null, b: ProgressReport): boolean =>
  a !== null && a.phase === b.phase && a.percent === b.percent;

/**
 * Every report keeps the watchdog alive (with the longer allowance once
 * processing); `report` hears only the ones that change the phase or the
 * whole percent.
 */
export function progressRelay(watchdog: Watchdog, report: (p: ProgressReport) => void): (p: ProgressReport) => void {
  let last: ProgressReport | null = null;
  return (p) => {
    watchdog.arm(p.phase === 'process' ? WATCHDOG_PROCESS_MS : WATCHDOG_DOWNLOAD_MS);
    if (sameProgress(last, p)) return;
    last = p;
    report(p);
  };
}

export interface SceneLoad<K> {
  download: (onProgress: (p: ProgressReport) => void) => Promise<Uint8Array>;
  loadKit: () => Promise<K>;
  watchdog: Watchdog;
  report: (p: ProgressReport) => void;
}

/**
 * Downloads the scene while the kit loads. A kit still arriving after the
 * download is waited for with the watchdog off; processing then starts with
 * its own allowance.
 */
export async function loadSceneAndKit<K>({ download, loadKit, watchdog, report }: SceneLoad<K>): Promise<{ bytes: Uint8Array; kit: K }> {
  const kitLoad = loadKit();
  kitLoad.catch(() => undefined); // a failed download is reported first; the kit's failure then matters no more
  const relay = progressRelay(watchdog, report);
  watchdog.arm(WATCHDOG_DOWNLOAD_MS);
  const bytes = await download(relay);
  watchdog.disarm();
  const kit = await kitLoad;
  relay({ phase: 'process', percent: 100 });
  return { bytes, kit };
}
