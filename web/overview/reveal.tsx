// Reveal-on-scroll: a wrapper that gets "is-revealed" once a tenth of it
// shows (at once with reduced motion). "stagger" reveals its children one
// after another.
import { useEffect, useRef, useState, type ElementType, type ReactNode } from 'react';
import { prefersReducedMotion } from '../ui/motion';

export type RevealVariant = 'rise' | 'focus' | 'unfold' | 'drift';

interface Props {
  as?: ElementType;
  variant: RevealVariant;
  stagger?: boolean;
  className?: string;
  children: ReactNode;
  [attribute: `aria-${string}`]: string | undefined;
}

export function Reveal({ as: Tag = 'div', variant, stagger = false, className = '', children, ...aria }: Props) {
  const ref = useRef<HTMLElement>(null);
  const [revealed, setRevealed] = useState(prefersReducedMotion);
  useEffect(() => {
    const el = ref.current;
    if (revealed || !el) return;
    if (typeof IntersectionObserver === 'undefined') return setRevealed(true);
    const observer = new IntersectionObserver(([entry]) => entry.isIntersecting && setRevealed(true), { threshold: 0.1 });
    observer.observe(el);
    return () => observer.disconnect();
  }, [revealed]);
  const classes = [className, stagger ? 'reveal-stagger' : 'reveal', `reveal-${variant}`, revealed ? 'is-revealed' : ''];
  return <Tag ref={ref} className={classes.filter(Boolean).join(' ')} {...aria}>{children}</Tag>;
}
