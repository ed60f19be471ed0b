// The landing's scene cycle: which scene shows, its loading status, the
// automatic advance after the dwell, the prefetch of the next scene and the
// quiet period after a switch during which touching the view is not exploring.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ProgressReport } from './hero-loader';
import { EXPLORE_LINGER_MS, PREFETCH_AFTER_MS, QUIET_MS, dwellMs } from './landing-timing';
import { dwellSpent, followExploring, type DwellClock } from './dwell-clock';
import { prefetchLandingScene } from './scene-file';
import { SCENES } from './scenes';

export type LandingStatus = 'loading' | 'ready' | 'fallback';

export function useSceneCycle(reduced: boolean) {
  const [index, setIndex] = useState(0);
  const [previous, setPrevious] = useState<number | null>(null);
  const [status, setStatus] = useState<LandingStatus>('loading');
  const [progress, setProgress] = useState<ProgressReport>({ phase: 'download', percent: null });
  const [reloads, setReloads] = useState(0);
  const [exploring, setExploring] = useState(false);
  const [delayed, setDelayed] = useState(false);
  const quietUntil = useRef(0);
  const exploreTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const dwell = useRef(dwellMs()).current;
  const dwellClock = useRef<DwellClock | null>(null);
  const [dwellSpentMs, setDwellSpent] = useState(0);

  const indexRef = useRef(0);

  const show = useCallback((next: number) => {
    const current = indexRef.current;
    if (next === current) return;
    indexRef.current = next;
    setPrevious(current);
    setIndex(next);
    setDelayed(true);
    setStatus('loading');
    setProgress({ phase: 'download', percent: null });
    quietUntil.current = performance.now() + QUIET_MS;
  }, []);

  useEffect(() => {
    if (status !== 'ready' || SCENES.length < 2) return;
    const timer = setTimeout(() => prefetchLandingScene(SCENES[(index + 1) % SCENES.length]), PREFETCH_AFTER_MS);
    return () => clearTimeout(timer);
  }, [status, index]);

  // One clock for the advance and the dwell bar: exploring pauses it, and both
  // resume from the reading taken here.
  useEffect(() => {
    if (status !== 'ready' || reduced) {
      dwellClock.current = null;
      setDwellSpent(0);
      return;
    }
    const now = performance.now();
    dwellClock.current = followExploring(dwellClock.current, exploring, now);
    const spent = dwellSpent(dwellClock.current, now);
    setDwellSpent(spent);
    if (exploring) return;
    const timer = setTimeout(() => show((index + 1) % SCENES.length), Math.max(0, dwell - spent));
    return () => clearTimeout(timer);
  }, [status, reduced, exploring, index, dwell, show]);

  useEffect(() => () => clearTimeout(exploreTimer.current), []);

  const interacted = useCallback(() => {
    if (performance.now() < quietUntil.current) return;
    setExploring(true);
    clearTimeout(exploreTimer.current);
    exploreTimer.current = setTimeout(() => setExploring(false), EXPLORE_LINGER_MS);
  }, []);

  const stopExploring = useCallback(() => {
    clearTimeout(exploreTimer.current);
    setExploring(false);
  }, []);

  return {
    index,
    previous,
    status,
    progress,
    reloads,
    exploring,
    delayed,
    dwell,
    /** How much of the dwell has run, as of the last pause or resume. */
    dwellSpent: dwellSpentMs,
    show,
    setStatus,
    setProgress,
    interacted,
    stopExploring,
    endQuiet: useCallback(() => (quietUntil.current = 0), []),
    reload: useCallback(() => {
      setStatus('loading');
      setProgress({ phase: 'download', percent: null });
      setDelayed(false);
      setReloads((n) => n + 1);
    }, []),
  };
}
