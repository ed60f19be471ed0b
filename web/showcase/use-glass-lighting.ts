// Drives the headline's lighting springs while they move and writes their
// look onto the headline: the colours as CSS variables (the glass fill and
// the filters' light colours read them), the angles onto its distant lights.
// Under reduced motion the tint changes at once and the lights stay put.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { GlassLighting, type LightingLook } from './glass-lighting';

/** A frame after a long pause (hidden page) moves the springs no further than this. */
const LONGEST_STEP_S = 0.1;

function applyLighting(el: HTMLElement | null, look: LightingLook): void {
  if (!el) return;
  el.style.setProperty('--gt-tint', look.tint);
  el.style.setProperty('--gt-glass', look.glass);
  el.style.setProperty('--gt-key', look.key);
  el.style.setProperty('--gt-counter', look.counter);
  for (const light of el.querySelectorAll('feDistantLight[data-light]')) {
    const counter = light.getAttribute('data-light') === 'counter';
    light.setAttribute('azimuth', (counter ? look.counterAzimuth : look.azimuth).toFixed(2));
    light.setAttribute('elevation', look.elevation.toFixed(2));
  }
}

export function useGlassLighting(ref: RefObject<HTMLElement | null>, tint: string, reduced: boolean): void {
  const [lighting] = useState(() => new GlassLighting(tint));
  const run = useRef(() => {});

  // The filters are re-created with the headline's maps: give them the current angles.
  useLayoutEffect(() => applyLighting(ref.current, lighting.look));

  useEffect(() => {
    let frame = 0;
    let last = 0;
    const tick = (now: number) => {
      const dt = Math.min(LONGEST_STEP_S, Math.max(0, now - last) / 1000);
      last = now;
      const moving = lighting.step(dt);
      applyLighting(ref.current, lighting.look);
      frame = moving ? requestAnimationFrame(tick) : 0;
    };
    const start = () => {
      if (reduced) {
        lighting.snap();
        applyLighting(ref.current, lighting.look);
      } else if (!frame) {
        last = performance.now();
        frame = requestAnimationFrame(tick);
      }
    };
    const onPointer = (e: PointerEvent) => {
      lighting.pointAt(e.clientX, e.clientY, window.innerWidth, window.innerHeight);
      start();
    };
    if (!reduced) window.addEventListener('pointermove', onPointer);
    run.current = start;
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('pointermove', onPointer);
    };
  }, [ref, lighting, reduced]);

  useEffect(() => {
    lighting.setTint(tint);
    run.current();
  }, [lighting, tint]);
}
