// Keyboard, pointer and wheel input of the explorer, bound to the window and
// the canvas; removed as one on dispose.
import { KEY_ACTIONS } from './movement';

export interface InputSink {
  keyDown(code: string): void;
  keyUp(code: string): void;
  /** Window blur or page hidden: all input let go. */
  release(): void;
  visibility(hidden: boolean): void;
  dragStart(): void;
  drag(dx: number, dy: number): void;
  dragEnd(): void;
  wheel(deltaY: number): void;
}

const SUPPRESSED = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Space']);

/** Typing in a field, or a shortcut with a modifier, is not movement. */
function ignored(event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey) return true;
  const target = event.target as HTMLElement | null;
  if (!target || typeof target.closest !== 'function') return false;
  return target.closest('input, textarea, select, [contenteditable]:not([contenteditable="false"])') !== null;
}

/** Binds the input; returns the function that unbinds it. */
export function bindInput(canvas: HTMLCanvasElement, sink: InputSink): () => void {
  let drag: { id: number; x: number; y: number } | null = null;
  const endDrag = (event: PointerEvent) => {
    if (drag?.id !== event.pointerId) return;
    drag = null;
    sink.dragEnd();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (ignored(event) || !(event.code in KEY_ACTIONS)) return;
    if (SUPPRESSED.has(event.code)) event.preventDefault();
    sink.keyDown(event.code);
  };
  const onKeyUp = (event: KeyboardEvent) => sink.keyUp(event.code);
  const onBlur = () => {
    drag = null;
    sink.release();
  };
  const onVisibility = () => {
    if (document.hidden) onBlur();
    sink.visibility(document.hidden);
  };
  const onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0 || drag) return;
    drag = { id: event.pointerId, x: event.clientX, y: event.clientY };
    canvas.setPointerCapture?.(event.pointerId);
    canvas.focus({ preventScroll: true });
    sink.dragStart();
  };
  const onPointerMove = (event: PointerEvent) => {
    if (drag?.id !== event.pointerId) return;
    const dx = event.clientX - drag.x;
    const dy = event.clientY - drag.y;
    drag.x = event.clientX;
    drag.y = event.clientY;
    sink.drag(dx, dy);
  };
  const onWheel = (event: WheelEvent) => {
    event.preventDefault();
    sink.wheel(event.deltaY);
  };
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  window.addEventListener('blur', onBlur);
  document.addEventListener('visibilitychange', onVisibility);
  canvas.addEventListener('pointerdown', onPointerDown);
  canvas.addEventListener('pointermove', onPointerMove);
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
  canvas.addEventListener('lostpointercapture', endDrag);
  canvas.addEventListener('wheel', onWheel, { passive: false });
  return () => {
    window.removeEventListener('keydown', onKeyDown);
    window.removeEventListener('keyup', onKeyUp);
    window.removeEventListener('blur', onBlur);
    document.removeEventListener('visibilitychange', onVisibility);
  };
}
