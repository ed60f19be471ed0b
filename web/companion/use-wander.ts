// ziv strolls now and then, and hurries aside when scrolling leaves it on top
// of a control. Walks only while nothing else is going on.
import { useEffect, useRef } from 'react';
import { figureBox, overlaps, walkDuration, wanderCandidates, type Box, type Size } from './geometry';

const INTERACTIVE = 'button, a[href], input, select, textarea, [role="button"], [role="tab"]';
export const WALK_EASING = 'cubic-bezier(.45,.05,.55,.95)';

/** Boxes of the visible controls outside the mascot. */
function controlBoxes(mascot: Element | null): Box[] {
  const boxes: Box[] = [];
  for (const element of document.querySelectorAll(INTERACTIVE)) {
    if (mascot?.contains(element)) continue;
    const box = element.getBoundingClientRect();
    if (box.width > 0 && box.height > 0 && box.bottom > 0 && box.top < innerHeight) boxes.push(box);
  }
  return boxes;
}

export interface WanderHost {
  allowed: boolean;
  figure: Size;
  mascot(): Element | null;
  position(): { right: number; bottom: number };
  dragging(): boolean;
  /** Walks to `right` over `ms`; the returned function stops the walk where it is. */
  walk(right: number, ms: number): () => void;
}

export function useWander(host: WanderHost): void {
  const ref = useRef(host);
  ref.current = host;

  useEffect(() => {
    if (!host.allowed) return;
    let timer = 0;
    let stopWalk: (() => void) | null = null;
    let scrollTimer = 0;
    const covers = (right: number, controls: Box[]) => {
      const { figure, position } = ref.current;
      const box = figureBox({ right, bottom: position().bottom }, figure, { width: innerWidth, height: innerHeight });
      return controls.some((control) => overlaps(box, control));
    };
    const arm = (ms: number, urgent: boolean) => {
      window.clearTimeout(timer);
      timer = window.setTimeout(() => step(urgent), ms);
    };
    const step = (urgent: boolean) => {
      const { figure, position, dragging, mascot, walk } = ref.current;
      const room = innerWidth - figure.width - 16;
      const current = position().right;
      const controls = controlBoxes(mascot());
      const target = room < 80 || dragging() ? undefined : wanderCandidates(current, room, urgent).find((right) => !covers(right, controls));
      const ms = target === undefined ? 0 : walkDuration(current, target, urgent);
      if (ms > 0 && target !== undefined) {
        stopWalk = walk(target, ms);
        return arm(ms + 7000 + 9000 * Math.random(), false);
      }
      arm(7000 + 9000 * Math.random(), false);
    };
    const onScroll = () => {
      window.clearTimeout(scrollTimer);
      scrollTimer = window.setTimeout(() => {
        if (covers(ref.current.position().right, controlBoxes(ref.current.mascot()))) arm(300, true);
      }, 500);
    };
    arm(7000 + 9000 * Math.random(), false);
    window.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      window.clearTimeout(timer);
      window.clearTimeout(scrollTimer);
      window.removeEventListener('scroll', onScroll);
      stopWalk?.();
    };
  }, [host.allowed]);
}
