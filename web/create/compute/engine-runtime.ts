// The page's one engine supervision loop (desktop client only) and the
// controller through which the install card pauses and resumes.
import { isDesktopClient, localEngineInstall, startLocalEngine } from '../../shared/desktop-bridge';
import { checkLocalEngine } from '../../service/health';
import { systemClock } from '../clock';
import { engineStatusStore } from './engine-status';
import { EngineSupervisor } from './engine-supervisor';

let supervisor: EngineSupervisor | null = null;
let scheduled: ReturnType<typeof setTimeout> | null = null;

/** Starts supervising the local engine; later calls do nothing. */
export function startEngineSupervision(): void {
  if (scheduled !== null) clearTimeout(scheduled);
  scheduled = null;
  if (supervisor || !isDesktopClient()) return;
  supervisor = new EngineSupervisor(
    { startLocalEngine, localEngineInstall, checkLocalEngine },
    (status) => engineStatusStore.set(status),
    systemClock,
  );
  supervisor.start();
}

/** Starts the supervision after a delay unless it was started already. */
export function scheduleEngineSupervision(delayMs: number): void {
  if (supervisor || scheduled !== null || !isDesktopClient()) return;
  scheduled = setTimeout(startEngineSupervision, delayMs);
}

/** Pause and resume exist only while the loop runs. */
export const engineControl = {
  pause: async () => supervisor?.pause(),
  resume: async () => supervisor?.resume(),
};
