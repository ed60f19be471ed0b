// Frame-rate cap and recent scroll activity: on integrated GPUs renderers run
// at 30 fps and skip work while the user scrolls or drags.
import { isIntegratedGpu } from './device';

const BUSY_MS = 250;
let busyUntil = 0;
let listening = false;

export function frameRateCap(): 30 | 60 {
  try {
    return isIntegratedGpu() ? 30 : 60;
  } catch {
    return 60;
  }
}

function markBusy(): void {
  busyUntil = performance.now() + BUSY_MS;
}

function listenForScroll(): void {
  listening = true;
  const options = { passive: true, capture: true } as const;
  for (const type of ['scroll', 'wheel', 'touchmove'] as const) window.addEventListener(type, markBusy, options);
  window.addEventListener('pointermove', (e) => e.buttons !== 0 && markBusy(), options);
}

/** Whether the user scrolled or dragged in the last 250 ms; only under the 30 fps cap. */
export function isScrollBusy(now: number): boolean {
  if (frameRateCap() >= 60) return false;
  try {
    if (!listening) listenForScroll();
  } catch {
    return false;
  }
  return now < busyUntil;
}
