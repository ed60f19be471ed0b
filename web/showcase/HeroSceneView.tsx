// The live splat view behind the landing: one HeroScene per mounted view, fed
// with drags, arrow keys, the pointer position and the scroll depth.
import { useEffect, useRef, type KeyboardEvent, type PointerEvent } from 'react';
import { dragTarget, type Vec2 } from './camera';
import type { ProgressReport } from './hero-loader';
import { HeroScene } from './hero-scene';
import type { ShowcaseScene } from './scenes';
import { whenIdle } from '../shared/idle';
import { richExperienceAllowed } from '../shared/tiers';

const DISPOSE_IDLE_MS = 4000;

export interface HeroSceneViewProps {
  scene: ShowcaseScene;
  depth: number;
  reducedMotion: boolean;
  startDelay: number;
  onStatus: (status: 'ready' | 'fallback') => void;
  onProgress: (p: ProgressReport) => void;
  onInteraction: () => void;
  onMotion: (moving: boolean) => void;
}

const TOUCH_SLOP_PX = 9;
const DRAG_REPORT_PX = 4;
const KEY_STEP = 0.22;

interface Drag {
  id: number;
  x: number;
  y: number;
  start: Vec2;
  touch: boolean;
  active: boolean;
}

export function HeroSceneView(props: HeroSceneViewProps) {
  const hostRef = useRef<HTMLDivElement>(null);
  const sceneRef = useRef<HeroScene | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const readyRef = useRef(false);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    const host = hostRef.current!;
    const view = new HeroScene(host, props.scene, props.reducedMotion, {
      onStatus: (s) => {
        readyRef.current = s === 'ready';
        host.dataset.status = s;
        latest.current.onStatus(s);
      },
      onProgress: (p) => latest.current.onProgress(p),
      onMotion: (m) => latest.current.onMotion(m),
      onFrame: () => {
        if (host.dataset.frame) return;
        host.dataset.frame = 'drawn';
        performance.mark('showcase-first-scene-frame');
      },
    });
    sceneRef.current = view;
    void view.start(props.startDelay);
    const resize = new ResizeObserver(() => view.resize());
    resize.observe(host);
    const hover = (e: globalThis.PointerEvent) => {
      view.hover.x = (e.clientX / window.innerWidth) * 2 - 1;
      view.hover.y = (e.clientY / window.innerHeight) * 2 - 1;
    };
    const leave = () => Object.assign(view.hover, { x: 0, y: 0 });
    window.addEventListener('pointermove', hover);
    document.documentElement.addEventListener('pointerleave', leave);
    return () => {
      resize.disconnect();
      window.removeEventListener('pointermove', hover);
      document.documentElement.removeEventListener('pointerleave', leave);
      // The next scene's view starts at once; the old one's GPU resources are freed when the page is idle.
      view.dispose(richExperienceAllowed() ? (free) => whenIdle(free, DISPOSE_IDLE_MS) : undefined);
      sceneRef.current = null;
    };
    // One view per scene; the landing re-creates it for a new scene or a reload.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (sceneRef.current) sceneRef.current.depth = props.depth;
  }, [props.depth]);

  const setTarget = (t: Vec2) => {
    const view = sceneRef.current;
    if (!view) return false;
    const moved = Math.abs(t.x - view.drag.x) + Math.abs(t.y - view.drag.y) > 0.001;
    Object.assign(view.drag, t);
    return moved;
  };

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    const view = sceneRef.current;
    if (!view) return;
    const touch = e.pointerType === 'touch';
    dragRef.current = { id: e.pointerId, x: e.clientX, y: e.clientY, start: { ...view.drag }, touch, active: !touch };
    if (!touch) e.currentTarget.setPointerCapture(e.pointerId);
  };

  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const drag = dragRef.current;
    if (!drag || drag.id !== e.pointerId) return;
    const dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    if (!drag.active) {
      if (Math.hypot(dx, dy) < TOUCH_SLOP_PX) return;
      if (Math.abs(dx) <= Math.abs(dy)) {
        dragRef.current = null; // a vertical swipe scrolls the landing
        return;
      }
      drag.active = true;
      e.currentTarget.setPointerCapture(e.pointerId);
    }
    const rect = e.currentTarget.getBoundingClientRect();
    const moved = setTarget(dragTarget(drag.start, dx, dy, rect.width || 1, rect.height || 1, drag.touch));
    if (moved && readyRef.current && Math.hypot(dx, dy) > DRAG_REPORT_PX) latest.current.onInteraction();
  };

  const endDrag = () => {
    dragRef.current = null;
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const view = sceneRef.current;
    if (!view) return;
    const clamp = (v: number) => Math.max(-1, Math.min(1, v));
    if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
      e.preventDefault();
      setTarget({ x: clamp(view.drag.x + (e.key === 'ArrowLeft' ? -KEY_STEP : KEY_STEP)), y: view.drag.y });
      latest.current.onInteraction();
    } else if (e.key === 'Home') {
      e.preventDefault();
      setTarget({ x: 0, y: 0 });
    }
  };

  return (
    <div
      ref={hostRef}
      className="hero-view"
      tabIndex={0}
      data-scene={props.scene.id}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
      onKeyDown={onKeyDown}
    />
  );
}
