// The landing's loading and dwell rules: one clock for the advance and the
// dwell bar, the stall watchdog that leaves the viewer kit's load out, and
// progress passed on only when it changes.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dwellSpent, followExploring, type DwellClock } from './dwell-clock';
import type { ProgressReport } from './hero-loader';
import { WATCHDOG_DOWNLOAD_MS, WATCHDOG_PROCESS_MS, Watchdog, loadSceneAndKit, progressRelay } from './scene-loading';

const DWELL = 16000;

describe('dwell clock', () => {
  it('pauses while exploring and resumes where it stopped, so the advance and the bar agree', () => {
    // [time, exploring] as the landing sees them; the reading is what both the timer and the bar use.
    const steps: [number, boolean, number][] = [
      [1000, false, 0],
      [6000, true, 5000],
      [9000, false, 5000],
      [12000, true, 8000],
      [12500, true, 8000],
      [20000, false, 8000],
    ];
    let clock: DwellClock | null = null;
    for (const [now, exploring, spent] of steps) {
      clock = followExploring(clock, exploring, now);
      expect(dwellSpent(clock, now), `at ${now}`).toBe(spent);
    }
    // Left alone from 20 s, the scene advances when the bar is full: 8 s later.
    expect(DWELL - dwellSpent(clock!, 20000)).toBe(8000);
    expect(dwellSpent(clock!, 28000)).toBe(DWELL);
  });

  it('starts paused when the scene becomes ready while the visitor explores', () => {
    const clock = followExploring(null, true, 500);
    expect(dwellSpent(clock, 5000)).toBe(0);
  });
});

describe('scene loading', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const deferred = <T>() => {
    let resolve!: (v: T) => void;
    const promise = new Promise<T>((r) => (resolve = r));
    return { promise, resolve };
  };

  it('passes on only changes of phase or whole percent, while every chunk keeps the watchdog alive', () => {
    const stalled = vi.fn();
    const reports: ProgressReport[] = [];
    const relay = progressRelay(new Watchdog(stalled), (p) => reports.push(p));
    const chunks: ProgressReport[] = [
      { phase: 'download', percent: null },
      { phase: 'download', percent: null },
      { phase: 'download', percent: 3 },
      ...Array.from({ length: 200 }, () => ({ phase: 'download' as const, percent: 3 })),
      { phase: 'download', percent: 4 },
      { phase: 'process', percent: 100 },
    ];
    for (const c of chunks.slice(0, -1)) {
      relay(c);
      vi.advanceTimersByTime(WATCHDOG_DOWNLOAD_MS - 1);
    }
    expect(stalled).not.toHaveBeenCalled();
    relay(chunks.at(-1)!);
    expect(reports).toEqual([
      { phase: 'download', percent: null },
      { phase: 'download', percent: 3 },
      { phase: 'download', percent: 4 },
      { phase: 'process', percent: 100 },
    ]);
    vi.advanceTimersByTime(WATCHDOG_PROCESS_MS - 1);
    expect(stalled).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(stalled).toHaveBeenCalledOnce();
  });

  it('does not count a slow viewer kit towards the download watchdog', async () => {
    const stalled = vi.fn();
    const kit = deferred<string>();
    const bytes = deferred<Uint8Array>();
    const reports: ProgressReport[] = [];
    const loading = loadSceneAndKit({ download: () => bytes.promise, loadKit: () => kit.promise, watchdog: new Watchdog(stalled), report: (p) => reports.push(p) });
    await vi.advanceTimersByTimeAsync(WATCHDOG_DOWNLOAD_MS - 1000);
    bytes.resolve(new Uint8Array(4));
    await vi.advanceTimersByTimeAsync(WATCHDOG_DOWNLOAD_MS * 3);
    expect(stalled).not.toHaveBeenCalled();
    kit.resolve('kit');
    await expect(loading).resolves.toMatchObject({ kit: 'kit' });
    expect(reports).toEqual([{ phase: 'process', percent: 100 }]);
  });

  it('still gives up on a download that stalls, whatever the kit does', async () => {
    const stalled = vi.fn();
    void loadSceneAndKit({ download: () => new Promise(() => {}), loadKit: async () => 'kit', watchdog: new Watchdog(stalled), report: () => {} });
    await vi.advanceTimersByTimeAsync(WATCHDOG_DOWNLOAD_MS);
    expect(stalled).toHaveBeenCalledOnce();
  });
});
