// Press animation for every button and link: a quick shrink on press and a
// simulated spring on release, played as a piecewise-linear CSS easing.
import { EASE_OUT, DURATION, prefersReducedMotion } from './motion';
import { ICON_SPRING } from './springs';

const STEP = 1 / 240;
const SAMPLE_EVERY = 4;
const MAX_SECONDS = 2;

export interface SpringCourse {
  /** Milliseconds until the spring settles. */
  duration: number;
  /** Positions sampled every 4 steps, ending at the settled position. */
  samples: number[];
}

/** Simulates a unit-mass spring from `from` to 1 (stiffness 260, damping 28). */
export function simulateRelease(from: number): SpringCourse {
  let x = from;
  let v = 0;
  let steps = 0;
  const samples = [x];
  while (steps * STEP < MAX_SECONDS && !(Math.abs(1 - x) < 0.001 && Math.abs(v) < 0.02)) {
    v += (-ICON_SPRING.stiffness * (x - 1) - ICON_SPRING.damping * v) * STEP;
    x += v * STEP;
    steps++;
    if (steps % SAMPLE_EVERY === 0) samples.push(x);
  }
  if (steps % SAMPLE_EVERY !== 0) samples.push(x);
  return { duration: steps * STEP * 1000, samples };
}

/** A CSS linear() easing through every second sample and the last. */
export function linearEasing({ duration, samples }: SpringCourse): string {
  const from = samples[0];
  const span = 1 - from || 1;
  const sampleMs = SAMPLE_EVERY * STEP * 1000;
  const stops: string[] = [];
  samples.forEach((x, i) => {
    const last = i === samples.length - 1;
    if (i % 2 !== 0 && !last) return;
    const at = last ? 100 : Math.min(100, ((i * sampleMs) / duration) * 100);
    stops.push(`${+((x - from) / span).toFixed(4)} ${+at.toFixed(2)}%`);
  });
  return `linear(${stops.join(', ')})`;
}

/** Pressed scale by the element's larger side. */
export function pressedScale(largerSide: number): number {
  if (largerSide < 48) return 0.9;
  if (largerSide < 160) return 0.95;
  if (largerSide < 360) return 0.975;
  return 0.99;
}

function supportsLinearEasing(): boolean {
  try {
    return CSS.supports('animation-timing-function', 'linear(0, 1)');
  } catch {
    return false;
  }
}

const PRESSABLE = 'button, a[href], [role="button"]';

/** Installs the press animation inside root; returns the removal. */
export function installPressFeedback(root: HTMLElement): () => void {
  if (prefersReducedMotion()) return () => undefined;
  const linear = supportsLinearEasing();
  const running = new Map<HTMLElement, Animation>();
  const pressed = new Set<HTMLElement>();

  const currentScale = (el: HTMLElement) => parseFloat(getComputedStyle(el).scale) || 1;
  const play = (el: HTMLElement, from: number, to: number, options: KeyframeAnimationOptions): Animation => {
    running.get(el)?.cancel();
    const animation = el.animate([{ scale: String(from) }, { scale: String(to) }], { fill: 'forwards', ...options });
    running.set(el, animation);
    return animation;
  };

  const onDown = (e: PointerEvent) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    const el = e.target.closest<HTMLElement>(PRESSABLE);
    if (!el || !root.contains(el) || el.closest('[data-no-press]') || el.matches(':disabled')) return;
    const rect = el.getBoundingClientRect();
    play(el, currentScale(el), pressedScale(Math.max(rect.width, rect.height)), { duration: DURATION.feedback, easing: EASE_OUT });
    pressed.add(el);
  };

  const onUp = () => {
    for (const el of pressed) {
      const course = simulateRelease(currentScale(el));
      if (course.duration === 0) {
        running.get(el)?.cancel();
        running.delete(el);
        continue;
      }
      const animation = play(el, course.samples[0], 1, { duration: course.duration, easing: linear ? linearEasing(course) : EASE_OUT });
      animation.finished.then(() => {
        animation.cancel();
        if (running.get(el) === animation) running.delete(el);
      }, () => undefined);
    }
    pressed.clear();
  };

  root.setAttribute('data-press', '');
  root.addEventListener('pointerdown', onDown);
  window.addEventListener('pointerup', onUp);
  window.addEventListener('pointercancel', onUp);
  return () => {
    root.removeAttribute('data-press');
    root.removeEventListener('pointerdown', onDown);
    window.removeEventListener('pointerup', onUp);
    window.removeEventListener('pointercancel', onUp);
    running.forEach((a) => a.cancel());
    running.clear();
  };
}
