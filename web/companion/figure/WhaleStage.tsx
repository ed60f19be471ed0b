// The figure component: loads the figure file, draws ziv on a canvas and
// offers the figure's operations through a handle.
import { forwardRef, useEffect, useImperativeHandle, useRef } from 'react';
import { frameRateCap, IMMERSIVE_EVENT, isImmersive, isScrollBusy } from '../../shared/tiers';
import { loadFigure } from './figure-file';
import { WhaleBehaviour, WhaleTicker, type Mood } from './whale-stage';

export interface WhaleStageHandle {
  setMood(mood: Mood): void;
  touch(): void;
  speak(on: boolean): void;
  walk(direction: -1 | 0 | 1): void;
  greet(): void;
}

interface Props {
  width: number;
  height: number;
  paused: boolean;
  reducedMotion: boolean;
  onReady: () => void;
  onError: (cause: unknown) => void;
}

const RATE_CHECK_MS = 150;
const SCROLL_FPS = 8;

/** Looks at the pointer, at most once per animation frame. */
function followPointer(canvas: HTMLCanvasElement, behaviour: WhaleBehaviour): () => void {
  let pending = 0;
  let last = { x: 0, y: 0 };
  const look = () => {
    pending = 0;
    if (behaviour.reducedMotion) return;
    const box = canvas.getBoundingClientRect();
    behaviour.model.focus((last.x - (box.left + box.width / 2)) / 320, (last.y - (box.top + box.height * 0.55)) / 320);
  };
  const onMove = (event: PointerEvent) => {
    last = { x: event.clientX, y: event.clientY };
    if (!pending) pending = requestAnimationFrame(look);
  };
  window.addEventListener('pointermove', onMove, { passive: true });
  return () => {
    window.removeEventListener('pointermove', onMove);
    cancelAnimationFrame(pending);
  };
}

export const WhaleStage = forwardRef<WhaleStageHandle, Props>(function WhaleStage({ width, height, paused, reducedMotion, onReady, onError }, ref) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const behaviourRef = useRef<WhaleBehaviour | null>(null);
  const tickerRef = useRef<WhaleTicker | null>(null);
  const settings = useRef({ paused, reducedMotion, onReady, onError });
  settings.current = { paused, reducedMotion, onReady, onError };

  useImperativeHandle(ref, () => ({
    setMood: (mood) => behaviourRef.current?.setMood(mood),
    touch: () => behaviourRef.current?.touch(),
    speak: (on) => behaviourRef.current?.speak(on),
    walk: (direction) => behaviourRef.current?.walk(direction),
    greet: () => behaviourRef.current?.greet(),
  }), []);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const abort = new AbortController();
    const cleanups: Array<() => void> = [];
    loadFigure(undefined, abort.signal)
      .then((figure) => {
        if (abort.signal.aborted) return;
        const behaviour = new WhaleBehaviour(figure);
        behaviour.reducedMotion = settings.current.reducedMotion;
        behaviour.paused = settings.current.paused;
        const ticker = new WhaleTicker(behaviour, { canvas, width, height });
        behaviourRef.current = behaviour;
        tickerRef.current = ticker;
        ticker.step(0);
        behaviour.start();
        const steer = () => {
          ticker.maxFps = isScrollBusy(performance.now()) ? SCROLL_FPS : frameRateCap();
          const stopped = behaviour.paused || isImmersive();
          if (stopped) ticker.stop();
          else ticker.start();
          canvas.dataset.running = String(!stopped);
        };
        steer();
        const rate = window.setInterval(steer, RATE_CHECK_MS);
        window.addEventListener(IMMERSIVE_EVENT, steer);
        const unfollow = followPointer(canvas, behaviour);
        cleanups.push(() => {
          window.clearInterval(rate);
          window.removeEventListener(IMMERSIVE_EVENT, steer);
          unfollow();
          ticker.stop();
          behaviour.stop();
          behaviourRef.current = null;
          tickerRef.current = null;
        });
        canvas.dataset.ready = 'true';
        settings.current.onReady();
      })
      .catch((cause: unknown) => {
        if (!abort.signal.aborted) settings.current.onError(cause);
      });
    return () => {
      abort.abort();
      cleanups.forEach((cleanup) => cleanup());
    };
    // the figure is built anew for a new size
  }, [width, height]);

  useEffect(() => {
    const behaviour = behaviourRef.current;
    if (!behaviour) return;
    behaviour.paused = paused;
    behaviour.reducedMotion = reducedMotion;
    if (reducedMotion) behaviour.model.focus(0, 0);
    const ticker = tickerRef.current;
    if (paused || isImmersive()) ticker?.stop();
    else ticker?.start();
  }, [paused, reducedMotion]);

  return <canvas ref={canvasRef} className="ziv-canvas" width={width} height={height} aria-hidden="true" />;
});
