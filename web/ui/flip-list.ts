// FLIP animation for lists: children marked data-flip slide from where they
// were, new ones grow in, and an optional frame animates its height.
import { EASE_OUT, prefersReducedMotion } from './motion';

const MOVE_MS = 260;
const FRAME_MS = 380;
const STAGGER_MS = 18;

export interface FlipSnapshot {
  positions: Map<Element, { x: number; y: number }>;
  frameHeight?: number;
}

function scaleOf(container: HTMLElement): number {
  const s = container.getBoundingClientRect().width / (container.offsetWidth || 1);
  return Number.isFinite(s) && s > 0 ? s : 1;
}

function children(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(':scope > [data-flip]')];
}

/** Remembers positions relative to the container (in its own CSS pixels). */
export function captureFlip(container: HTMLElement, frame?: HTMLElement | null): FlipSnapshot {
  const origin = container.getBoundingClientRect();
  const scale = scaleOf(container);
  const positions = new Map<Element, { x: number; y: number }>();
  for (const child of children(container)) {
    const r = child.getBoundingClientRect();
    positions.set(child, { x: (r.left - origin.left) / scale, y: (r.top - origin.top) / scale });
  }
  return { positions, frameHeight: frame?.getBoundingClientRect().height };
}

/** Plays the moves since the snapshot; nothing under reduced motion. */
export function playFlip(container: HTMLElement, before: FlipSnapshot, frame?: HTMLElement | null): void {
  if (prefersReducedMotion()) return;
  const after = captureFlip(container, frame);
  const hadChildren = before.positions.size > 0;
  let index = 0;
  for (const [child, now] of after.positions) {
    const was = before.positions.get(child);
    const delay = index++ * STAGGER_MS;
    if (was) {
      const dx = was.x - now.x;
      const dy = was.y - now.y;
      if (Math.hypot(dx, dy) <= 0.5) continue;
      child.animate([{ translate: `${dx}px ${dy}px` }, { translate: '0 0' }], { duration: MOVE_MS, easing: EASE_OUT, delay, fill: 'backwards' });
    } else if (hadChildren) {
      child.animate([{ scale: '0.82', opacity: 0 }, { scale: '1', opacity: 1 }], { duration: MOVE_MS, easing: EASE_OUT, delay, fill: 'backwards' });
    }
  }
  if (frame && before.frameHeight !== undefined && after.frameHeight !== undefined && before.frameHeight !== after.frameHeight) {
    const scale = scaleOf(container);
    frame.animate([{ height: `${before.frameHeight / scale}px` }, { height: `${after.frameHeight / scale}px` }], { duration: FRAME_MS, easing: EASE_OUT });
  }
}
