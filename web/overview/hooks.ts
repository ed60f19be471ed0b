// Viewport and preference watchers shared by the overview's sections.
import { useEffect, useState, type RefObject } from 'react';
import { prefersReducedMotion } from '../ui/motion';

/** Whether at least `share` of the element shows, or (with `marginPx`) it lies within that distance of the viewport. */
export function useInView(ref: RefObject<Element | null>, share: number, marginPx = 0, enabled = true): boolean {
  const [inView, setInView] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!el || !enabled || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      ([entry]) => setInView(entry.isIntersecting && entry.intersectionRatio >= share),
      { rootMargin: `${marginPx}px 0px`, threshold: share > 0 ? [0, share] : 0 },
    );
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref, share, marginPx, enabled]);
  return inView;
}

/** The reduced-motion preference, following changes. */
export function useReducedMotion(): boolean {
  const [reduced, setReduced] = useState(prefersReducedMotion);
  useEffect(() => {
    let query: MediaQueryList;
    try {
      query = window.matchMedia('(prefers-reduced-motion: reduce)');
    } catch {
      return;
    }
    const change = () => setReduced(query.matches);
    query.addEventListener('change', change);
    return () => query.removeEventListener('change', change);
  }, []);
  return reduced;
}

export function usePageVisible(): boolean {
  const [visible, setVisible] = useState(() => document.visibilityState !== 'hidden');
  useEffect(() => {
    const change = () => setVisible(document.visibilityState !== 'hidden');
    document.addEventListener('visibilitychange', change);
    return () => document.removeEventListener('visibilitychange', change);
  }, []);
  return visible;
}
