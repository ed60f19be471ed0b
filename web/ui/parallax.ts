// Scroll parallax for elements marked data-parallax="<speed>".
import { prefersReducedMotion } from './motion';

const LIMIT_PX = 56;

/** Shift of one element: (scroll − its centred offset) × speed, within ±56 px. */
export function parallaxShift(scroll: number, centredOffset: number, speed: number): number {
  return Math.max(-LIMIT_PX, Math.min(LIMIT_PX, (scroll - centredOffset) * speed));
}

export function installParallax(container: HTMLElement): () => void {
  if (prefersReducedMotion()) return () => undefined;
  const applied = new WeakMap<HTMLElement, number>();
  let frame = 0;

  const update = () => {
    frame = 0;
    const viewport = window.innerHeight;
    for (const el of container.querySelectorAll<HTMLElement>('[data-parallax]')) {
      const speed = parseFloat(el.dataset.parallax ?? '') || 0;
      const rect = el.getBoundingClientRect();
      const shown = applied.get(el) ?? 0;
      const top = rect.top - shown;
      if (top + rect.height < -viewport || top > 2 * viewport) continue;
      // distance of the element's centre from the window's centre
      const shift = parallaxShift(0, top + rect.height / 2 - viewport / 2, speed);
      if (Math.abs(shift - shown) < 0.1) continue;
      applied.set(el, shift);
      el.style.translate = `0 ${shift.toFixed(1)}px`;
    }
  };
  const schedule = () => {
    frame ||= requestAnimationFrame(update);
  };

  container.setAttribute('data-parallax-on', '');
  window.addEventListener('scroll', schedule, { passive: true });
  window.addEventListener('resize', schedule);
  schedule();
  return () => {
    cancelAnimationFrame(frame);
    container.removeAttribute('data-parallax-on');
    window.removeEventListener('scroll', schedule);
    window.removeEventListener('resize', schedule);
  };
}
