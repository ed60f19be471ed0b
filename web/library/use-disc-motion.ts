// The disc shelf's motion loop and input: animation frames only while on
// screen (idling to the frame-rate cap at rest), wheel, drag and keys.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type RefObject } from 'react';
import { frameRateCap, isScrollBusy } from '../shared/tiers';
import { prefersReducedMotion } from '../ui';
import {
  AXIS_LOCK_PX,
  START_POSITION,
  WHEEL_SNAP_MS,
  WHEEL_STEP,
  atRest,
  clampIndex,
  discSize,
  dragPosition,
  dragSpacing,
  frameDt,
  mountedRange,
  placeDisc,
  releaseMotion,
  sampleVelocity,
  stageScale,
  stepMotion,
  wheelDelta,
  wheelPassesThrough,
  type Motion,
  type Sample,
} from './disc-motion';

interface Drag {
  pointerId: number;
  x: number;
  y: number;
  axis: 'x' | 'y' | null;
  startP: number;
  spacing: number;
  samples: Sample[];
}

function isTypingTarget(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target : null;
  if (!el) return false;
  return !!el.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"], dialog, [role="dialog"]');
}

export interface DiscMotion {
  shown: number;
  range: [number, number];
  moveTo: (index: number) => void;
  motion: RefObject<Motion>;
  discs: RefObject<Map<number, HTMLElement>>;
  stageSize: RefObject<{ w: number; h: number }>;
  reduced: boolean;
  /** true right after a drag, so the click that ends it does nothing */
  dragged: RefObject<boolean>;
  stageHandlers: {
    onPointerDown: (e: PointerEvent<HTMLElement>) => void;
    onPointerMove: (e: PointerEvent<HTMLElement>) => void;
    onPointerUp: (e: PointerEvent<HTMLElement>) => void;
    onPointerCancel: (e: PointerEvent<HTMLElement>) => void;
    onKeyDown: (e: KeyboardEvent<HTMLElement>) => void;
  };
}

export function useDiscMotion(count: number, section: RefObject<HTMLElement | null>, stage: RefObject<HTMLElement | null>): DiscMotion {
  const [reduced] = useState(prefersReducedMotion);
  const motion = useRef<Motion>({ p: reduced ? 0 : START_POSITION, v: 0, target: 0, spin: 0 });
  const [shown, setShown] = useState(0);
  const [range, setRange] = useState<[number, number]>(() => mountedRange(motion.current.p, count));
  const discs = useRef(new Map<number, HTMLElement>());
  const stageSize = useRef({ w: 1100, h: 520 });
  const held = useRef(false);
  const drag = useRef<Drag | null>(null);
  const dragged = useRef(false);
  const countRef = useRef(count);
  countRef.current = count;

  const moveTo = useCallback((index: number) => {
    const target = clampIndex(Math.round(index), countRef.current);
    motion.current.target = target;
    setShown(target);
  }, []);

  // A shrinking list never leaves the shelf past its last work.
  useEffect(() => {
    if (count > 0 && motion.current.target > count - 1) moveTo(count - 1);
  }, [count, moveTo]);

  useEffect(() => {
    const el = stage.current;
    if (!el) return;
    const measure = () => {
      const size = { w: el.clientWidth || 1100, h: el.clientHeight || 520 };
      stageSize.current = size;
      el.style.setProperty('--disc-size', `${discSize(stageScale(size.w, size.h))}px`);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [stage]);

  // Frame loop, running only while the shelf is on screen.
  useEffect(() => {
    let frame = 0;
    let last: number | null = null;
    let visible = false;
    const tick = (now: number) => {
      frame = requestAnimationFrame(tick);
      const m = motion.current;
      const resting = atRest(m, held.current);
      if (resting && last !== null && (now - last < 1000 / frameRateCap() - 1.5 || isScrollBusy(now))) return;
      const dt = frameDt(now, last);
      last = now;
      stepMotion(m, dt, held.current, reduced);
      const { w, h } = stageSize.current;
      for (const [i, el] of discs.current) {
        const place = placeDisc(i, m, w, h, reduced);
        el.style.transform = place.transform;
        el.style.zIndex = String(place.zIndex);
        el.style.opacity = String(place.opacity);
        el.style.setProperty('--lift', String(place.lift));
      }
      const [lo, hi] = mountedRange(m.p, countRef.current);
      setRange((r) => (r[0] === lo && r[1] === hi ? r : [lo, hi]));
    };
    const setVisible = (on: boolean) => {
      if (on === visible) return;
      visible = on;
      cancelAnimationFrame(frame);
      last = null;
      if (on) frame = requestAnimationFrame(tick);
    };
    const observer = new IntersectionObserver((entries) => setVisible(entries.some((e) => e.isIntersecting)));
    if (section.current) observer.observe(section.current);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [reduced, section]);

  // Wheel: steps through the discs, leaving the page to scroll at either end.
  useLayoutEffect(() => {
    const el = stage.current;
    if (!el) return;
    let snap = 0;
    const onWheel = (e: WheelEvent) => {
      const delta = wheelDelta(e.deltaX, e.deltaY);
      const m = motion.current;
      if (!delta || wheelPassesThrough(m.target, delta, countRef.current)) return;
      e.preventDefault();
      m.target = clampIndex(m.target + delta / WHEEL_STEP, countRef.current);
      setShown(Math.round(m.target));
      clearTimeout(snap);
      snap = window.setTimeout(() => moveTo(motion.current.target), WHEEL_SNAP_MS);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      el.removeEventListener('wheel', onWheel);
      clearTimeout(snap);
    };
  }, [stage, moveTo]);

  // Arrow keys anywhere on the page, listened for from the commit that shows
  // the shelf: a key pressed as soon as it appears is not lost.
  useLayoutEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
      if (e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey || isTypingTarget(e.target)) return;
      e.preventDefault();
      moveTo(Math.round(motion.current.target) + (e.key === 'ArrowRight' ? 1 : -1));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [moveTo]);

  const endDrag = (e: PointerEvent<HTMLElement>, cancelled: boolean) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    drag.current = null;
    if (d.axis !== 'x') return;
    held.current = false;
    const now = performance.now();
    const lastSample = d.samples[d.samples.length - 1];
    const m = motion.current;
    const release = releaseMotion(m.p, cancelled ? 0 : sampleVelocity(d.samples, now), lastSample ? now - lastSample.t : Infinity, countRef.current);
    m.v = release.v;
    moveTo(release.target);
  };

  const stageHandlers: DiscMotion['stageHandlers'] = {
    onPointerDown(e) {
      if (e.button !== 0) return;
      dragged.current = false;
      const k = stageScale(stageSize.current.w, stageSize.current.h);
      drag.current = { pointerId: e.pointerId, x: e.clientX, y: e.clientY, axis: null, startP: motion.current.p, spacing: dragSpacing(k), samples: [] };
    },
    onPointerMove(e) {
      const d = drag.current;
      if (!d || d.pointerId !== e.pointerId) return;
      const dx = e.clientX - d.x;
      const dy = e.clientY - d.y;
      if (d.axis === null) {
        if (Math.hypot(dx, dy) <= AXIS_LOCK_PX) return;
        if (Math.abs(dx) <= Math.abs(dy)) {
          drag.current = null; // a vertical drag belongs to the page
          return;
        }
        d.axis = 'x';
        e.currentTarget.setPointerCapture?.(e.pointerId);
        held.current = true;
        dragged.current = true;
        motion.current.v = 0;
        d.startP = motion.current.p;
        d.x = e.clientX;
        return;
      }
      const m = motion.current;
      m.p = m.target = dragPosition(d.startP, dx, d.spacing, countRef.current);
      const now = performance.now();
      d.samples = [...d.samples.filter((s) => now - s.t <= 100), { t: now, p: m.p }];
      setShown(clampIndex(Math.round(m.p), countRef.current));
    },
    onPointerUp: (e) => endDrag(e, false),
    onPointerCancel: (e) => endDrag(e, true),
    onKeyDown(e) {
      if (e.key === 'Home' || e.key === 'End') {
        e.preventDefault();
        moveTo(e.key === 'Home' ? 0 : countRef.current - 1);
      }
    },
  };

  return { shown, range, moveTo, motion, discs, stageSize, reduced, dragged, stageHandlers };
}
