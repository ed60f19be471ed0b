// The veil that hides the jump while the window enters or leaves full screen.
import { prefersReducedMotion } from '../ui/motion';

const FADE_IN = { duration: 120, easing: 'cubic-bezier(.4,0,1,1)', fill: 'forwards' } as const;
const FADE_OUT = { duration: 320, easing: 'cubic-bezier(.2,.9,.25,1)', fill: 'forwards' } as const;

export interface Veil {
  hide(): Promise<void>;
}

/** Covers the window (fading in to 0.92); null under reduced motion. */
export async function showVeil(): Promise<Veil | null> {
  if (prefersReducedMotion()) return null;
  const veil = document.createElement('div');
  veil.className = 'fullscreen-veil';
  const background = getComputedStyle(document.body).backgroundColor;
  Object.assign(veil.style, {
    position: 'fixed',
    inset: '0',
    zIndex: '2147483647',
    pointerEvents: 'none',
    opacity: '0',
    background: background && background !== 'rgba(0, 0, 0, 0)' ? background : '#0b0b0c',
  });
  document.body.append(veil);
  await veil.animate([{ opacity: 0 }, { opacity: 0.92 }], FADE_IN).finished.catch(() => undefined);
  return {
    async hide() {
      await veil.animate([{ opacity: 0.92 }, { opacity: 0 }], FADE_OUT).finished.catch(() => undefined);
      veil.remove();
    },
  };
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** Waits until 90 ms after the first resize (500 ms at most), then two frames. */
export async function settleAfterResize(): Promise<void> {
  await new Promise<void>((resolve) => {
    const cap = setTimeout(done, 500);
    function done() {
      clearTimeout(cap);
      window.removeEventListener('resize', onResize);
      resolve();
    }
    function onResize() {
      window.removeEventListener('resize', onResize);
      clearTimeout(cap);
      setTimeout(done, 90);
    }
    window.addEventListener('resize', onResize);
  });
  await nextFrame();
  await nextFrame();
}
