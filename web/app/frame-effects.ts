// Page-wide effects of the frame: zoom, the assistant's events, the check
// query, the staged warm-up and press feedback.
import { useEffect, useLayoutEffect } from 'react';
import { scheduleEngineSupervision } from '../create';
import { refreshFileUrls } from '../service';
import { uiZoom } from '../shared/tiers';
import { installPressFeedback } from '../ui/press-feedback';
import { getCurrentWork, setCurrentWork, setDiagnosticsOpen, setWarm } from '../shared/page-store';
import { preloadViews } from './pages';
import { startWarmup } from './warmup';

export function useUiZoom(): void {
  useLayoutEffect(() => {
    const apply = () => document.documentElement.style.setProperty('--ui-zoom', String(uiZoom()));
    apply();
    window.addEventListener('resize', apply);
    return () => window.removeEventListener('resize', apply);
  }, []);
}

interface RepairableWork {
  job_id?: string;
  backend_url?: string;
  file_urls?: Record<string, string>;
  repair_round?: number;
  offline_viewer_url?: string;
  offline_ply_url?: string;
  offline_mobile_url?: string;
}

/** Fresh file links and a new repair round, which rebuilds the studio viewer. */
export async function repairCurrentScene(): Promise<void> {
  const work = getCurrentWork<RepairableWork>();
  if (!work?.job_id || work.offline_viewer_url || work.offline_ply_url || work.offline_mobile_url) return;
  try {
    const urls = await refreshFileUrls(work.job_id, work.backend_url || undefined);
    if (getCurrentWork() !== work) return;
    setCurrentWork({ ...work, file_urls: { ...work.file_urls, ...urls }, repair_round: (work.repair_round ?? 0) + 1 });
  } catch {
    // the studio keeps what it has
  }
}

export function useAssistantEvents(): void {
  useEffect(() => {
    if (new URLSearchParams(location.search).has('check')) setDiagnosticsOpen(true);
    const openCheck = () => setDiagnosticsOpen(true);
    const repair = () => void repairCurrentScene();
    window.addEventListener('nelva-open-check', openCheck);
    window.addEventListener('nelva-repair-scene', repair);
    return () => {
      window.removeEventListener('nelva-open-check', openCheck);
      window.removeEventListener('nelva-repair-scene', repair);
    };
  }, []);
}

let warmupStarted = false;

export function useWarmup(entered: boolean): void {
  useEffect(() => {
    if (!entered || warmupStarted) return;
    warmupStarted = true;
    startWarmup({ warm: setWarm, startEnginePolling: () => scheduleEngineSupervision(0), preloadViews });
  }, [entered]);
}

export function usePressFeedback(root: React.RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const element = root.current;
    return element ? installPressFeedback(element) : undefined;
  }, [root]);
}
