// Whether the device may run rich or live 3D content, and the page-wide
// counter of open immersive views that pauses other renderers.
import { isDesktopClient } from '../desktop-bridge';
import { isMobileDevice } from './device';

export const IMMERSIVE_EVENT = 'nelva-immersive';

function savesData(): boolean {
  const connection = (navigator as Navigator & { connection?: { saveData?: boolean } }).connection;
  return !!connection?.saveData;
}

export function richExperienceAllowed(): boolean {
  try {
    if (isDesktopClient()) return true;
    if (savesData()) return false;
    return window.innerWidth >= 768 && !window.matchMedia('(pointer: coarse)').matches;
  } catch {
    return false;
  }
}

export function liveSceneAllowed(): boolean {
  try {
    return richExperienceAllowed() || (isMobileDevice() && !savesData());
  } catch {
    return false;
  }
}

let immersiveCount = 0;

export function setImmersive(on: boolean): void {
  immersiveCount = Math.max(0, immersiveCount + (on ? 1 : -1));
  try {
    document.documentElement.toggleAttribute('data-immersive', immersiveCount > 0);
    window.dispatchEvent(new CustomEvent<boolean>(IMMERSIVE_EVENT, { detail: immersiveCount > 0 }));
  } catch {
    // no document (tests, workers)
  }
}

export function isImmersive(): boolean {
  return immersiveCount > 0;
}
