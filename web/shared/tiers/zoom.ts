// Workspace zoom for large windows, and the zoom an element ends up with.

/** Zoom factor written to `--ui-zoom`: grows past 1440 × 900 up to 1.28. */
export function uiZoom(width = window.innerWidth, height = window.innerHeight): number {
  const zoom = Math.max(1, Math.min(1.28, width / 1440, height / 900));
  return Math.round(zoom * 100) / 100;
}

/** On-screen width over layout width; 1 when absent, empty or implausible. */
export function cssZoomOf(element: Element | null | undefined): number {
  if (!element || !element.clientWidth) return 1;
  const t = element.getBoundingClientRect().width / element.clientWidth;
  return Number.isFinite(t) && t > 0.5 && t < 3 ? t : 1;
}
