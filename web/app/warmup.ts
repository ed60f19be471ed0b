// Staged warm-up once the workspace is entered: the frame becomes warm, the
// local-engine watch starts, then the heavy views are fetched while idle.
import { whenIdle } from '../shared/idle';

export interface WarmupSteps {
  warm: () => void;
  startEnginePolling: () => void;
  preloadViews: () => void;
}

/** Runs the stages; returns a cancel for those not yet begun. */
export function startWarmup(steps: WarmupSteps): () => void {
  const cancels: (() => void)[] = [];
  const later = (ms: number, run: () => void) => {
    const id = setTimeout(run, ms);
    cancels.push(() => clearTimeout(id));
  };
  later(700, () =>
    cancels.push(
      whenIdle(() => {
        steps.warm();
        later(1200, steps.startEnginePolling);
        later(2500, () => cancels.push(whenIdle(steps.preloadViews, 4000)));
      }, 1500),
    ),
  );
  return () => cancels.forEach((cancel) => cancel());
}
