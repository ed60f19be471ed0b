// The photo assembling itself from coloured particles, holding, and
// dispersing again while it is developed. Runs only while it can be seen.
import { useEffect, useRef, useState } from 'react';
import { LOOP_MS, STILL_MS, buildParticles, drawFrame, gridFor, isHolding } from './particles';

const MAX_STEP_MS = 80;
const FRAME_MS = 1000 / 30;

function prefersReducedMotion(): boolean {
  try {
    return window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  } catch {
    return false;
  }
}

/** Loads the file as an image; null while loading, 'failed' when undecodable. */
function usePhoto(file: File): HTMLImageElement | null | 'failed' {
  const [photo, setPhoto] = useState<HTMLImageElement | null | 'failed'>(null);
  useEffect(() => {
    const url = URL.createObjectURL(file);
    const image = new Image();
    let live = true;
    image.onload = () => live && setPhoto(image.naturalWidth && image.naturalHeight ? image : 'failed');
    image.onerror = () => live && setPhoto('failed');
    image.src = url;
    setPhoto(null);
    return () => {
      live = false;
      URL.revokeObjectURL(url);
    };
  }, [file]);
  return photo;
}

/** Resamples the photo to the grid and returns its pixels. */
function samplePhoto(photo: HTMLImageElement, columns: number, rows: number): Uint8ClampedArray {
  const canvas = document.createElement('canvas');
  canvas.width = columns;
  canvas.height = rows;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx) return new Uint8ClampedArray(columns * rows * 4);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(photo, 0, 0, columns, rows);
  return ctx.getImageData(0, 0, columns, rows).data;
}

function runAnimation(canvas: HTMLCanvasElement, photo: HTMLImageElement): () => void {
  const ctx = canvas.getContext('2d');
  if (!ctx) return () => {};
  let scene: { a: number; b: number; particles: ReturnType<typeof buildParticles>; grid: ReturnType<typeof gridFor> } | null = null;
  let time = 0;
  let last: number | null = null;
  let lastDraw = -Infinity;
  let heldDrawn = false;
  let visible = true;
  let frame = 0;
  const reduced = prefersReducedMotion();

  const draw = (u: number) => {
    if (!scene) return;
    if (isHolding(u)) {
      if (heldDrawn) return;
      heldDrawn = true;
    } else heldDrawn = false;
    drawFrame(ctx, u, scene.particles, scene.grid, photo, scene.a, scene.b);
  };

  const build = () => {
    const a = canvas.clientWidth;
    if (a <= 0) return;
    const b = (a * photo.naturalHeight) / photo.naturalWidth;
    const ratio = Math.min(window.devicePixelRatio || 1, 2);
    canvas.width = Math.round(a * ratio);
    canvas.height = Math.round(b * ratio);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    const grid = gridFor(a, b);
    scene = { a, b, grid, particles: buildParticles(a, b, grid, samplePhoto(photo, grid.columns, grid.rows)) };
    heldDrawn = false;
    draw(reduced ? STILL_MS : time % LOOP_MS);
  };

  const running = () => visible && document.visibilityState === 'visible' && !reduced;
  const tick = (now: number) => {
    frame = 0;
    if (!running()) {
      last = null;
      return;
    }
    if (last !== null) time += Math.min(MAX_STEP_MS, now - last);
    last = now;
    if (now - lastDraw >= FRAME_MS - 1) {
      lastDraw = now;
      draw(time % LOOP_MS);
    }
    frame = requestAnimationFrame(tick);
  };
  const resume = () => {
    if (!frame && running()) frame = requestAnimationFrame(tick);
  };

  const resizeObserver = new ResizeObserver(build);
  resizeObserver.observe(canvas);
  const visibility = new IntersectionObserver(
    (entries) => {
      visible = entries.some((e) => e.intersectionRatio >= 0.02);
      resume();
    },
    { threshold: [0, 0.02] },
  );
  visibility.observe(canvas);
  document.addEventListener('visibilitychange', resume);
  build();
  resume();
  return () => {
    cancelAnimationFrame(frame);
    resizeObserver.disconnect();
    visibility.disconnect();
    document.removeEventListener('visibilitychange', resume);
  };
}

export function DevelopAnimation({ file }: { file: File }) {
  const photo = usePhoto(file);
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !photo || photo === 'failed') return;
    return runAnimation(canvas, photo);
  }, [photo]);

  if (photo === 'failed') {
    return (
      <figure className="develop-animation develop-animation-fallback">
        <p>照片已接收，等待云端处理</p>
      </figure>
    );
  }
  const aspect = photo ? photo.naturalWidth / photo.naturalHeight : 4 / 3;
  return (
    <figure
      className="develop-animation"
      style={{ aspectRatio: `${aspect}`, width: `min(100%, calc(min(68vh, 860px) * ${aspect.toFixed(4)}))` }}
    >
      <canvas ref={canvasRef} role="img" aria-label="照片循环从彩色粒子聚成完整画面，表示正在处理" />
      <figcaption>Lumora · 场景重建中</figcaption>
    </figure>
  );
}
