// Reveal-on-scroll: elements with the class "reveal" or "reveal-stagger" get
// "is-revealed" once a tenth of them shows (all at once with reduced motion).
import { prefersReducedMotion } from '../ui/motion';

export function installReveal(container: HTMLElement): () => void {
  const targets = [...container.querySelectorAll<HTMLElement>('.reveal, .reveal-stagger')];
  if (prefersReducedMotion() || typeof IntersectionObserver === 'undefined') {
    for (const el of targets) el.classList.add('is-revealed');
    return () => undefined;
  }
  const observer = new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        entry.target.classList.add('is-revealed');
        observer.unobserve(entry.target);
      }
    },
    { threshold: 0.1 },
  );
  for (const el of targets) observer.observe(el);
  return () => observer.disconnect();
}
