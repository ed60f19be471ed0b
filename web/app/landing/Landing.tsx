// The full-window landing in front of the workspace. It calls onExitStart
// when it begins to leave (the exit lasts 960 ms) and onEnter once gone.
import { useEffect, useRef, useState } from 'react';
import { prefersReducedMotion } from '../../ui/motion';
import './landing.css';

export interface LandingProps {
  onExitStart: () => void;
  onEnter: () => void;
}

export const LANDING_EXIT_MS = 960;

export function Landing({ onExitStart, onEnter }: LandingProps) {
  const [leaving, setLeaving] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const enter = () => {
    if (leaving) return;
    setLeaving(true);
    onExitStart();
    timer.current = setTimeout(onEnter, prefersReducedMotion() ? 100 : LANDING_EXIT_MS);
  };
  return (
    <section className="landing" data-leaving={leaving || undefined} aria-label="Lumora">
      <h1 className="landing-title">Lumora</h1>
      <button type="button" className="landing-enter" onClick={enter}>
        直接进入
      </button>
    </section>
  );
}
