// Wheel and one-finger scrolling inside the chat log or the bubble never
// moves the page behind: at the end of what can scroll, the event is held.

function canScroll(element: HTMLElement, dy: number): boolean {
  const overflow = getComputedStyle(element).overflowY;
  if (overflow !== 'auto' && overflow !== 'scroll') return false;
  return dy > 0 ? element.scrollTop + element.clientHeight < element.scrollHeight - 1 : element.scrollTop > 0;
}

/** Whether anything from `target` up to `container` can still scroll by `dy`. */
export function scrollsWithin(target: EventTarget | null, container: HTMLElement, dy: number): boolean {
  for (let node = target instanceof HTMLElement ? target : null; node; node = node.parentElement) {
    if (canScroll(node, dy)) return true;
    if (node === container) break;
  }
  return false;
}

export function containScroll(container: HTMLElement): () => void {
  let touchY = 0;
  const onWheel = (event: WheelEvent) => {
    if (!event.ctrlKey && event.deltaY !== 0 && !scrollsWithin(event.target, container, event.deltaY)) event.preventDefault();
  };
  const onTouchStart = (event: TouchEvent) => {
    touchY = event.touches[0]?.clientY ?? 0;
  };
  const onTouchMove = (event: TouchEvent) => {
    if (event.touches.length !== 1) return;
    const y = event.touches[0].clientY;
    const dy = touchY - y;
    touchY = y;
    if (dy !== 0 && !scrollsWithin(event.target, container, dy)) event.preventDefault();
  };
  container.addEventListener('wheel', onWheel, { passive: false });
  container.addEventListener('touchstart', onTouchStart, { passive: true });
  container.addEventListener('touchmove', onTouchMove, { passive: false });
  return () => {
    container.removeEventListener('wheel', onWheel);
    container.removeEventListener('touchstart', onTouchStart);
    container.removeEventListener('touchmove', onTouchMove);
  };
}
