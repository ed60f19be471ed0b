// Dragging the mascot by its figure or the panel header with the primary
// button: it moves after 6 pixels, and the click that ends a drag is ignored.
import { useRef } from 'react';
import type { Position } from './geometry';

const THRESHOLD = 6;

export function useDrag(position: () => Position, move: (next: Position, done: boolean) => void, onStart: () => void) {
  const drag = useRef<{ x: number; y: number; from: Position; moving: boolean; id: number } | null>(null);
  const justDragged = useRef(false);

  const onPointerDown = (event: React.PointerEvent<HTMLElement>) => {
    if (event.button !== 0 || (event.target as Element).closest('.ziv-panel-head button')) return;
    drag.current = { x: event.clientX, y: event.clientY, from: position(), moving: false, id: event.pointerId };
  };

  const onPointerMove = (event: React.PointerEvent<HTMLElement>) => {
    const current = drag.current;
    if (!current || current.id !== event.pointerId) return;
    const dx = event.clientX - current.x;
    const dy = event.clientY - current.y;
    if (!current.moving) {
      if (Math.hypot(dx, dy) < THRESHOLD) return;
      current.moving = true;
      event.currentTarget.setPointerCapture(event.pointerId);
      onStart();
    }
    move({ right: current.from.right - dx, bottom: current.from.bottom - dy }, false);
  };

  const onPointerUp = (event: React.PointerEvent<HTMLElement>) => {
    const current = drag.current;
    drag.current = null;
    if (!current?.moving) return;
    justDragged.current = true;
    window.setTimeout(() => (justDragged.current = false), 0);
    move({ right: current.from.right - (event.clientX - current.x), bottom: current.from.bottom - (event.clientY - current.y) }, true);
  };

  return {
    handlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel: onPointerUp },
    dragging: () => drag.current?.moving === true,
    /** Whether a click is the end of a drag. */
    swallowClick: () => justDragged.current,
  };
}
