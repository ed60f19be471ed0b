// The full-window landing in front of the workspace: a live demonstration
// scene over its poster, the glass headline and the hand-written quotation,
// the scene picker and status, and the invitation to start creating further
// down. Leaving (skip, invitation or Escape) calls onExitStart, then onEnter
// after exitDuration.
import { useCallback, useEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { isDesktopClient, startWindowDrag } from '../shared/desktop-bridge';
import { INSTALLER_URL, MIRROR_INSTALLER_URL, RELEASE_PAGE } from '../shared/release-links';
import { BrandGlyph } from '../ui/BrandGlyph';
import { prefersReducedMotion } from '../ui/motion';
import { WindowControls } from '../shared/WindowControls';
import { GlassTitle } from './GlassTitle';
import { HeroSceneView } from './HeroSceneView';
import { LandingFooter } from './LandingFooter';
import { Posters } from './Posters';
import { SceneTagline } from './Tagline';
import { DEFAULT_EXIT_MS, REDUCED_EXIT_MS, SWITCH_DELAY_MS, dim, reveal } from './landing-timing';
import { SCENES } from './scenes';
import { useSceneCycle } from './use-scene-cycle';
import './landing.css';

export interface LandingExperienceProps {
  onEnter: () => void;
  onExitStart: () => void;
  exitDuration?: number;
}

const FOCUSABLE = 'button:not([disabled]), a[href], [tabindex="0"]';
const INVITATION = '开始创作';

export function LandingExperience({ onEnter, onExitStart, exitDuration = DEFAULT_EXIT_MS }: LandingExperienceProps) {
  const rootRef = useRef<HTMLElement>(null);
  const [reduced] = useState(prefersReducedMotion);
  const cycle = useSceneCycle(reduced);
  const [depth, setDepth] = useState(0);
  const [leaving, setLeaving] = useState(false);
  const [moving, setMoving] = useState(false);
  const [wide, setWide] = useState(() => window.innerWidth > 767);
  const leaveTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const scene = SCENES[cycle.index];

  useEffect(() => {
    const body = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    rootRef.current?.focus({ preventScroll: true });
    const onResize = () => setWide(window.innerWidth > 767);
    window.addEventListener('resize', onResize);
    return () => {
      document.body.style.overflow = body;
      window.removeEventListener('resize', onResize);
      clearTimeout(leaveTimer.current);
    };
  }, []);

  const leave = useCallback(() => {
    if (leaving) return;
    setLeaving(true);
    onExitStart();
    leaveTimer.current = setTimeout(onEnter, reduced ? REDUCED_EXIT_MS : exitDuration);
  }, [leaving, onExitStart, onEnter, reduced, exitDuration]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      leave();
    } else if (e.key === 'Tab') {
      cycleFocus(e, rootRef.current);
    }
  };

  const onScroll = () => {
    const el = rootRef.current;
    if (!el) return;
    const range = el.scrollHeight - el.clientHeight;
    setDepth(range > 0 ? el.scrollTop / range : 0);
    cycle.stopExploring();
  };

  const r = reveal(depth);
  const style = {
    '--depth': depth,
    '--reveal': r,
    '--dim': dim(scene.luma),
    '--scene-tint': scene.tint,
  } as CSSProperties;
  const showDownloads = !isDesktopClient() && wide;

  return (
    <section
      ref={rootRef}
      className="landing-x"
      role="dialog"
      aria-modal="true"
      aria-label="Lumora，三维场景体验"
      tabIndex={-1}
      style={style}
      data-scene={scene.id}
      data-status={cycle.status}
      data-leaving={leaving || undefined}
      data-exploring={cycle.exploring || undefined}
      data-reduced-motion={reduced || undefined}
      onKeyDown={onKeyDown}
      onScroll={onScroll}
    >
      <div className="landing-stage">
        <Posters scene={scene} previous={cycle.previous === null ? null : SCENES[cycle.previous]} />
        <div className="landing-splats" data-visible={cycle.status === 'ready' || undefined}>
          <HeroSceneView
            key={`${scene.id}:${cycle.reloads}`}
            scene={scene}
            depth={depth}
            reducedMotion={reduced}
            startDelay={cycle.delayed ? SWITCH_DELAY_MS : 0}
            onStatus={cycle.setStatus}
            onProgress={cycle.setProgress}
            onInteraction={cycle.interacted}
            onMotion={setMoving}
          />
        </div>
        <div className="landing-shade" aria-hidden="true" />
        <header className="landing-header">
          <div className="landing-brand" onMouseDown={(e) => isDesktopClient() && startWindowDrag(e.nativeEvent)}>
            <span className="landing-lockup">
              <BrandGlyph className="landing-mark" />
              <span className="landing-wordmark">Lumora</span>
            </span>
            <span className="landing-kicker">SINGLE-IMAGE 3D</span>
          </div>
          {showDownloads && (
            <nav className="landing-downloads" aria-label="下载">
              <a href={MIRROR_INSTALLER_URL}>下载 Windows 客户端 ↓</a>
              <a href={INSTALLER_URL}>备用：从 GitHub 下载</a>
              <a href={RELEASE_PAGE} target="_blank" rel="noopener noreferrer">
                版本说明与 SHA-256 校验值
              </a>
            </nav>
          )}
          <button type="button" className="landing-skip" onClick={leave} onPointerEnter={cycle.stopExploring} onFocus={cycle.stopExploring}>
            直接进入 <span aria-hidden="true">→</span>
          </button>
          {isDesktopClient() && <WindowControls />}
        </header>
        <div className="landing-copy" hidden={r > 0.5}>
          <p className="landing-eyebrow">单张照片 · 三维重建</p>
          <GlassTitle scene={scene} light={moving || leaving} reducedMotion={reduced} />
          <SceneTagline
            scene={scene}
            held={cycle.status === 'loading'}
            reducedMotion={reduced}
            onWritten={cycle.endQuiet}
          />
        </div>
        <LandingFooter cycle={cycle} scene={scene} reduced={reduced} onHint={() => scrollToEnd(rootRef.current)} />
      </div>
      <div className="landing-invite" data-active={r >= 0.5 || undefined}>
        <button
          type="button"
          className="landing-start"
          aria-label="开始创作，进入 Lumora 工作室"
          onClick={leave}
          onPointerEnter={cycle.stopExploring}
          onFocus={cycle.stopExploring}
        >
          {[...INVITATION].map((ch, i) => (
            <span key={i} style={{ '--i': i } as CSSProperties}>
              {ch}
            </span>
          ))}
          <span aria-hidden="true"> ↗</span>
        </button>
      </div>
    </section>
  );
}

function scrollToEnd(el: HTMLElement | null): void {
  el?.scrollTo({ top: el.scrollHeight, behavior: prefersReducedMotion() ? 'auto' : 'smooth' });
}

/** Keeps Tab and Shift+Tab inside the landing. */
function cycleFocus(e: KeyboardEvent, root: HTMLElement | null): void {
  if (!root) return;
  const items = [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest('[hidden]'));
  if (items.length === 0) return;
  const at = items.indexOf(document.activeElement as HTMLElement);
  const next = e.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : at === items.length - 1 ? 0 : at + 1;
  e.preventDefault();
  items[next].focus();
}
