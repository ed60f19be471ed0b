// Glitch bits that follow the mouse over a scene tile, drawn on a canvas laid
// over the tile's image. Off with reduced motion; touch is ignored.
import { useEffect, useRef, type RefObject } from 'react';
import { acceptsMove, bitOpacity, coverFit, spawnBits, type GlitchBit } from './glitch';
import { useReducedMotion } from './hooks';

const GHOST = 'rgba(60,200,255,.16)';

type Fit = ReturnType<typeof coverFit>;

function drawBit(ctx: CanvasRenderingContext2D, img: HTMLImageElement, fit: Fit, bit: GlitchBit, scratch: HTMLCanvasElement) {
  const x = bit.x - bit.w / 2;
  const y = bit.y - bit.h / 2;
  const source = (px: number, py: number, w: number, h: number) =>
    [(px - fit.left) / fit.scale, (py - fit.top) / fit.scale, w / fit.scale, h / fit.scale] as const;
  if (bit.kind === 'mosaic') {
    const cw = Math.max(1, Math.round(bit.w / bit.cell));
    const ch = Math.max(1, Math.round(bit.h / bit.cell));
    scratch.width = cw;
    scratch.height = ch;
    scratch.getContext('2d')!.drawImage(img, ...source(x, y, bit.w, bit.h), 0, 0, cw, ch);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(scratch, x, y, bit.w, bit.h);
    ctx.imageSmoothingEnabled = true;
    return;
  }
  ctx.drawImage(img, ...source(x + bit.shift, y, bit.w, bit.h), x, y, bit.w, bit.h);
  ctx.globalCompositeOperation = 'screen';
  ctx.fillStyle = GHOST;
  ctx.fillRect(x + 3, y, bit.w, bit.h);
  ctx.globalCompositeOperation = 'source-over';
}

export function GlitchTrail({ imageRef }: { imageRef: RefObject<HTMLImageElement | null> }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const reduced = useReducedMotion();

  useEffect(() => {
    const canvas = canvasRef.current;
    const tile = canvas?.parentElement;
    if (!canvas || !tile || reduced) return;
    let bits: GlitchBit[] = [];
    let lastAccepted = -Infinity;
    let frame = 0;
    const scratch = document.createElement('canvas');

    const draw = () => {
      frame = 0;
      const img = imageRef.current;
      const ctx = canvas.getContext('2d');
      if (!ctx || !img?.naturalWidth) return;
      const now = performance.now();
      bits = bits.filter((b) => now - b.born < b.life);
      const ratio = Math.min(2, window.devicePixelRatio || 1);
      const { width, height } = tile.getBoundingClientRect();
      if (canvas.width !== Math.round(width * ratio)) canvas.width = Math.round(width * ratio);
      if (canvas.height !== Math.round(height * ratio)) canvas.height = Math.round(height * ratio);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, width, height);
      const fit = coverFit(img.naturalWidth, img.naturalHeight, width, height);
      for (const bit of bits) {
        ctx.globalAlpha = bitOpacity(bit, now);
        if (ctx.globalAlpha > 0) drawBit(ctx, img, fit, bit, scratch);
      }
      ctx.globalAlpha = 1;
      if (bits.length) frame = requestAnimationFrame(draw);
    };

    const move = (e: PointerEvent) => {
      if (e.pointerType !== 'mouse') return;
      const now = performance.now();
      if (!acceptsMove(now, lastAccepted, bits.length)) return;
      lastAccepted = now;
      const rect = tile.getBoundingClientRect();
      bits.push(...spawnBits(e.clientX - rect.left, e.clientY - rect.top, now));
      frame ||= requestAnimationFrame(draw);
    };
    tile.addEventListener('pointermove', move);
    return () => {
      tile.removeEventListener('pointermove', move);
      cancelAnimationFrame(frame);
    };
  }, [imageRef, reduced]);

  return <canvas ref={canvasRef} className="wall-glitch" aria-hidden="true" />;
}
