// The line sculpture viewer: live lines when WebGL2 can draw them, the
// still picture otherwise (or while a prepared sculpture loads).
import { useEffect, useRef, useState } from 'react';
import { renderProfile, devicePixelRatio } from '../../shared/tiers';
import { SegmentedControl, prefersReducedMotion } from '../../ui';
import { LineStage } from './line-stage';
import { sculpturePixelRatio, type ViewChoice } from './orbit';
import type { Sculpture } from './params';
import { decodeChecked, fetchPrepared, stillPicture, type PreparedScene } from './sculpture-source';
import './sculpture.css';

export interface LineSculptureProps {
  active?: boolean;
  /** A given sculpture instead of the prepared scenes. */
  custom?: Sculpture | null;
  variant?: 'home' | 'overlay';
  title?: string;
}

type Mode = 'pending' | 'static' | 'live';

const VIEW_OPTIONS: { value: ViewChoice; label: string }[] = [
  { value: '0', label: '视角 1' },
  { value: '1', label: '视角 2' },
  { value: '2', label: '视角 3' },
  { value: 'free', label: '散开' },
];
const SCENE_OPTIONS: { value: PreparedScene; label: string }[] = [
  { value: 'louvre', label: '水边木台' },
  { value: 'yozakura', label: '秋叶' },
];
const STILL_ALT: Record<PreparedScene, string> = {
  louvre: '由彩色短线拼成的湖畔木台',
  yozakura: '由彩色短线拼成的秋日落叶',
};
const CHOSEN_FLIGHT_MS = 1600;
const HOME_MARGIN = '600px 0px';

function canUseWebGl2(): boolean {
  try {
    const gl = document.createElement('canvas').getContext('webgl2');
    gl?.getExtension('WEBGL_lose_context')?.loseContext();
    return !!gl;
  } catch {
    return false;
  }
}

function initialMode(custom: Sculpture | null | undefined): Mode {
  if (custom) return canUseWebGl2() ? 'live' : 'static';
  return prefersReducedMotion() || renderProfile().tier === 'low' || !canUseWebGl2() ? 'static' : 'live';
}

export function LineSculpture({ active = true, custom = null, variant = 'home', title }: LineSculptureProps) {
  const home = variant === 'home';
  const section = useRef<HTMLElement>(null);
  const host = useRef<HTMLDivElement>(null);
  const [mode, setMode] = useState<Mode>('pending');
  const [near, setNear] = useState(false);
  const [stage, setStage] = useState<LineStage | null>(null);
  const [loading, setLoading] = useState(true);
  const [view, setView] = useState<ViewChoice>('0');
  const [scene, setScene] = useState<PreparedScene>('louvre');

  useEffect(() => setMode(initialMode(custom)), [custom]);

  // The GPU is taken only once the section comes near the window.
  useEffect(() => {
    if (mode !== 'live' || !section.current) return;
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && setNear(true), {
      rootMargin: custom ? '0px' : HOME_MARGIN,
    });
    observer.observe(section.current);
    return () => observer.disconnect();
  }, [mode, custom]);

  useEffect(() => {
    if (mode !== 'live' || !near || !host.current) return;
    let made: LineStage;
    try {
      made = new LineStage({ host: host.current, pixelRatio: sculpturePixelRatio(renderProfile().tier, devicePixelRatio()), onView: setView });
    } catch {
      setMode('static');
      return;
    }
    setStage(made);
    return () => {
      made.dispose();
      setStage(null);
    };
  }, [mode, near, custom]);

  useEffect(() => {
    if (!stage) return;
    const abort = new AbortController();
    setLoading(true);
    void (async () => {
      try {
        const source = custom ?? (await fetchPrepared(scene, abort.signal));
        const segments = await decodeChecked(source, () => abort.signal.aborted);
        if (!segments || abort.signal.aborted) return;
        stage.show(source.meta, segments);
        setLoading(false);
      } catch {
        if (!abort.signal.aborted) setMode('static');
      }
    })();
    return () => abort.abort();
  }, [stage, custom, scene]);

  useEffect(() => stage?.setActive(active), [stage, active]);

  const live = mode === 'live';
  const showStill = !custom && (!live || loading);
  return (
    <section ref={section} className={`line-sculpture line-sculpture-${variant}`} data-mode={mode} data-loading={(live && loading) || undefined}>
      <div className="line-sculpture-text">
        <p className="line-sculpture-eyebrow">线的雕塑 · 3 个视角</p>
        <h2>{home ? 'Every line remembers where it came from.' : (title ?? 'Your scene, in lines.')}</h2>
        {home && <p className="line-sculpture-lead">十几万根线，只在三个角度拼回照片。拖动旋转，转到对的位置，它会自己对齐。</p>}
        {home && (
          <SegmentedControl
            label="场景"
            size="sm"
            options={SCENE_OPTIONS}
            value={scene}
            onChange={(next) => {
              setView('0');
              setScene(next);
            }}
          />
        )}
      </div>
      <div className="line-sculpture-stage">
        {showStill && <img className="line-sculpture-still" src={stillPicture(scene)} alt={STILL_ALT[scene]} />}
        {live && <div ref={host} className="line-sculpture-host" data-ready={!loading || undefined} />}
        {live && loading && <p className="line-sculpture-status">正在铺线…</p>}
      </div>
      {live && (
        <div className="line-sculpture-views">
          <SegmentedControl
            label="视角"
            size="sm"
            options={VIEW_OPTIONS}
            value={view}
            disabled={loading}
            onChange={(next) => {
              setView(next);
              stage?.fly(next, next === 'free' ? 2000 : CHOSEN_FLIGHT_MS);
            }}
          />
        </div>
      )}
    </section>
  );
}
