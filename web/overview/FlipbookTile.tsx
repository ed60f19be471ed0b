// The flipbook tile: twelve frames of one scene, three per camera move,
// turning every 1.1 s once all are decoded and the tile shows.
import { useEffect, useRef, useState } from 'react';
import { FLIPBOOK_FRAMES } from './content';
import { FLIPBOOK_STEP_MS, flipbookCaption } from './flipbook';
import { useInView, useReducedMotion } from './hooks';

function useFramesDecoded(): boolean {
  const [decoded, setDecoded] = useState(false);
  useEffect(() => {
    let live = true;
    const decodeAll = FLIPBOOK_FRAMES.map((src) => {
      const img = new Image();
      img.src = src;
      return img.decode();
    });
    Promise.all(decodeAll).then(() => live && setDecoded(true), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  return decoded;
}

export function FlipbookTile() {
  const ref = useRef<HTMLDivElement>(null);
  const shown = useInView(ref, 0.2);
  const decoded = useFramesDecoded();
  const reduced = useReducedMotion();
  const [frame, setFrame] = useState(0);
  const turning = shown && decoded && !reduced;
  useEffect(() => {
    if (!turning) return;
    const timer = setInterval(() => setFrame((f) => (f + 1) % FLIPBOOK_FRAMES.length), FLIPBOOK_STEP_MS);
    return () => clearInterval(timer);
  }, [turning]);
  const caption = flipbookCaption(frame);
  return (
    <div ref={ref} className="wall-flipbook" data-frame={frame}>
      <img src={FLIPBOOK_FRAMES[frame]} alt="同一场景的四种运镜画面轮流播放" decoding="async" />
      <p className="wall-caption">
        <span>{caption.move}</span>
        <span className="wall-count">{caption.count}</span>
      </p>
    </div>
  );
}
