// Motion tokens and the reduced-motion preference.

export const EASE_OUT = 'cubic-bezier(.16,1,.3,1)';
export const DURATION = { feedback: 120, state: 220, layout: 380, hero: 640 } as const;

export function prefersReducedMotion(): boolean {
  try {
    return window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  } catch {
    return false;
  }
}

/** Publishes the pointer position over an element as whole percents. */
export function publishPointer(element: HTMLElement, event: { clientX: number; clientY: number }): void {
  const rect = element.getBoundingClientRect();
  if (!rect.width || !rect.height) return;
  element.style.setProperty('--pointer-x', String(Math.round(((event.clientX - rect.left) / rect.width) * 100)));
  element.style.setProperty('--pointer-y', String(Math.round(((event.clientY - rect.top) / rect.height) * 100)));
}
