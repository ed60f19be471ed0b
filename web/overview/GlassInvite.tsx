// The closing invitation: words behind transmissive glass shards, or the
// plain section on the low tier, with reduced motion, without a hardware
// WebGL2 renderer or when the glass fails.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { autoRenderTier, isSoftwareGpu, useRenderChoice, type RenderTier } from '../shared/tiers';
import { useTheme } from '../shared/theme';
import { useInView, useReducedMotion } from './hooks';
import { GLASS_LABEL, type InviteWords } from './glass-backdrop';
import { inviteLayout } from './invite-layout';
import type { GlassScene } from './glass-scene';

const WORDS: InviteWords = {
  title: ['上传照片，', '开始重建。'],
  lead: '有本机引擎时在这台电脑的 GPU 上推理，否则由参考重建服务在 CPU 上完成。无需配置。',
};
const READY_DELAY_MS = 60;

// Transmission draws the scene twice per frame plus a mipmapped copy: a CPU
// renderer spends tens of seconds on one frame and stalls the whole tab, so
// software rendering gets the plain section whatever tier was chosen.
function hasHardwareWebGL2(): boolean {
  try {
    const gl = document.createElement('canvas').getContext('webgl2');
    gl?.getExtension('WEBGL_lose_context')?.loseContext();
    return !!gl && !isSoftwareGpu();
  } catch {
    return false;
  }
}

function useEffectiveTier(): RenderTier {
  const choice = useRenderChoice();
  return choice === 'auto' ? autoRenderTier() : choice;
}

interface Props {
  onStart: () => void;
  active: boolean;
}

/** The words over the glass, or the whole plain section; the glass's label only goes with the glass. */
function Copy({ onStart, glass }: Pick<Props, 'onStart'> & { glass: boolean }) {
  return (
    <div className="invite-copy">
      <h2 className="invite-title"><span>{WORDS.title[0]}</span><span>{WORDS.title[1]}</span></h2>
      <p className="invite-lead">{WORDS.lead}</p>
      {glass && <span className="invite-label" aria-hidden="true">{GLASS_LABEL}</span>}
      <button type="button" className="invite-start" onClick={onStart}>上传照片 <span aria-hidden="true">↗</span></button>
    </div>
  );
}

function useGlass(sectionRef: React.RefObject<HTMLElement | null>, canvasRef: React.RefObject<HTMLCanvasElement | null>,
  enabled: boolean, active: boolean, onFail: () => void) {
  const theme = useTheme();
  const tier = useEffectiveTier();
  const shown = useInView(sectionRef, 0, 120, enabled);
  const sceneRef = useRef<GlassScene | null>(null);
  const [ready, setReady] = useState(false);
  const [leadLines, setLeadLines] = useState(0);

  useEffect(() => {
    const section = sectionRef.current;
    const canvas = canvasRef.current;
    if (!enabled || !section || !canvas) return;
    let live = true;
    let stopObserving = () => undefined as void;
    import('./glass-scene').then(({ GlassScene }) => {
      if (!live) return;
      const glass = new GlassScene({ canvas, section, theme, tier, words: WORDS, onBackdrop: setLeadLines });
      sceneRef.current = glass;
      glass.onFirstRender = () => setTimeout(() => live && setReady(true), READY_DELAY_MS);
      const observer = new ResizeObserver(() => glass.resize(section.clientWidth, section.clientHeight));
      observer.observe(section);
      const move = (e: PointerEvent) => {
        const r = section.getBoundingClientRect();
        const inside = e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top && e.clientY <= r.bottom;
        glass.setPointer(((e.clientX - r.left) / r.width) * 2 - 1, 1 - ((e.clientY - r.top) / r.height) * 2, inside);
      };
      window.addEventListener('pointermove', move, { passive: true });
      document.fonts?.ready.then(() => live && glass.paintBackdrop(), () => undefined);
      stopObserving = () => {
        observer.disconnect();
        window.removeEventListener('pointermove', move);
      };
    }).catch((error: unknown) => {
      console.warn('[glass] falling back to the plain invitation:', error);
      if (live) onFail();
    });
    return () => {
      live = false;
      stopObserving();
      sceneRef.current?.dispose();
      sceneRef.current = null;
    };
    // the scene is made once per enabling; theme and running state are passed on below
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled]);

  useEffect(() => sceneRef.current?.setTheme(theme), [theme]);
  useEffect(() => sceneRef.current?.setRunning(shown, active), [shown, active, ready]);
  return { ready, leadLines };
}

export function GlassInvite({ onStart, active }: Props) {
  const sectionRef = useRef<HTMLElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const reduced = useReducedMotion();
  const tier = useEffectiveTier();
  const [failed, setFailed] = useState(false);
  const [hardwareGl] = useState(hasHardwareWebGL2);
  const glassOn = !reduced && tier !== 'low' && hardwareGl && !failed;
  const { ready, leadLines } = useGlass(sectionRef, canvasRef, glassOn, active, () => setFailed(true));
  const width = sectionRef.current?.clientWidth ?? 1200;
  const style = { '--title-size': `${inviteLayout(width, 1).title}px`, '--lead-lines': leadLines } as CSSProperties;

  return (
    <section ref={sectionRef} className="glass-invite" data-variant={glassOn ? 'glass' : 'static'}
      data-ready={(glassOn && ready) || undefined} style={glassOn ? style : undefined} aria-label="上传照片，开始重建。">
      {glassOn && <canvas ref={canvasRef} className="invite-canvas" aria-hidden="true" />}
      <Copy onStart={onStart} glass={glassOn} />
    </section>
  );
}
