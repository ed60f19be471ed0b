// The veil that hides the jump while the window enters or leaves full screen.
import { prefersReducedMotion } from '../ui/motion';

const FADE_IN = { duration: 120, easing: 'cubic-bezier(.4,0,1,1)', fill: 'forwards' } as const;
const FADE_OUT = { duration: 320, easing: 'cubic-bezier(.2,.9,.25,1)', fill: 'forwards' } as const;

// A page the system does not draw (minimised, covered, mid-switch) may finish
// no animation and run no frame callback for a long time; a switch never waits
// on them longer than this beyond their own length.
const SLACK_MS = 400;

/** Resolves once `done` settles, or after `ms` at the latest. */
function atMost(done: Promise<unknown>, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    done.then(
      () => (clearTimeout(timer), resolve()),
      () => (clearTimeout(timer), resolve()),
    );
  });
}

function fade(veil: HTMLElement, from: number, to: number, timing: KeyframeAnimationOptions & { duration: number }) {
  return atMost(veil.animate([{ opacity: from }, { opacity: to }], timing).finished, timing.duration + SLACK_MS);
}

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
  await fade(veil, 0, 0.92, FADE_IN);
  return {
    async hide() {
      await fade(veil, 0.92, 0, FADE_OUT);
      veil.remove();
    },
  };
}

const nextFrame = () => atMost(new Promise((resolve) => requestAnimationFrame(resolve)), SLACK_MS);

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
