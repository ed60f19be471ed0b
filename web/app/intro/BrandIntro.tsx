// The full-window brand intro over the page at start: markup only; the
// document's bootstrap decides whether it plays and run-intro.ts runs it.
import { useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { BrandMarkArt, MARK_SIZE } from './BrandMarkArt';
import { runIntro } from './run-intro';
import './intro.css';

const NAME = 'Lumora';
const letterDelay = (k: number) => ({ '--delay': `${Math.round(1.35 * (4800 + 48 * k))}ms` }) as CSSProperties;

function introRequested(): boolean {
  return document.documentElement.getAttribute('data-intro') === 'play';
}

/** The navigation bar's brand, laid out the same way but hidden: where the lockup lands. */
function LandingTarget() {
  return (
    <div className="intro-header" aria-hidden="true">
      <div className="nav">
        <div className="lg-surface nav-capsule nav-brand-capsule">
          <span className="nav-brand">
            <span className="intro-target" style={{ display: 'inline-flex', alignItems: 'center', gap: 'inherit' }}>
              <span style={{ width: MARK_SIZE, height: MARK_SIZE }} />
              <span className="nav-brand-name">{NAME}</span>
            </span>
          </span>
        </div>
      </div>
    </div>
  );
}

export function BrandIntro() {
  const [shown, setShown] = useState(introRequested);
  const ref = useRef<HTMLDivElement>(null);
  const debug = new URLSearchParams(location.search).has('introdebug');
  useLayoutEffect(() => {
    if (!shown || !ref.current) return undefined;
    return runIntro(ref.current, () => setShown(false));
  }, [shown]);
  if (!shown) return null;
  return (
    <div ref={ref} className="brand-intro" data-phase="waiting">
      <div className="intro-backdrop" />
      <div className="intro-glow" />
      <div className="intro-glass-host" />
      <div className="intro-flight">
        <div className="intro-stage">
          <div className="intro-block">
            <div className="intro-lockup" role="img" aria-label={NAME}>
              <BrandMarkArt />
              <span className="intro-name" aria-hidden="true">
                {[...NAME].map((letter, k) => (
                  <span key={k} className="intro-letter" style={letterDelay(k)}>
                    {letter}
                  </span>
                ))}
              </span>
            </div>
            <div className="intro-tagline" aria-hidden="true">
              <span>SINGLE-IMAGE 3D</span>
            </div>
          </div>
        </div>
      </div>
      <LandingTarget />
      <button type="button" className="intro-skip">
        跳过 <span aria-hidden="true">↗</span>
      </button>
      {debug && <div className="intro-debug" />}
    </div>
  );
}
