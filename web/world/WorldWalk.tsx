// The full-window world view: runs the explorer engine on a task's world (or,
// in demo mode, on the work's own scene) with its veil, title, dock, hints and
// touch joystick.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { LiquidTabBar } from '../ui';
import { prefersReducedMotion } from '../ui/motion';
import { isUltraOnIntegrated, movingPixelRatio, renderProfile, setImmersive } from '../shared/tiers';
import { loadWorldEngine, worldEngineAssets, worldStartQuality, type WorldScene } from './world-engine-loader';
import { cssImage, type WorldLevel } from './world-record';
import { chooseRouteForWorld, relayWorldUrl } from './world-route';
import { refreshWorld, withFreshLinks } from './world-store';
import type { WorldTask } from './world-tasks';
import { WALK_EYEBROW } from './world-texts';
import { deliverScreenshot } from './walk-screenshot';
import { WalkJoystick } from './WalkJoystick';
import type { WorldEngine, WorldEngineOptions } from './engine';
import './world-walk.css';

export type { WorldScene };

export interface WorldWalkProps {
  task: WorldTask;
  scene?: WorldScene;
  poster?: string;
  title?: string;
  onClose(): void;
}

type Mode = 'walk' | 'fly';
type Quality = WorldLevel;
type Load = { phase: 'loading'; progress: number } | { phase: 'ready' } | { phase: 'error'; message: string };
type QualityReport = Parameters<NonNullable<WorldEngineOptions['onQuality']>>[0];

const CLOSE_MS = 420;
const HINT_MS = 9000;
const NOTE_MS = 2400;
const REFRESHABLE = /下载世界文件失败|Failed to fetch|NetworkError|Load failed/i;
const NO_SCENE = '这件作品的三维场景还没有载入，回到工作室等场景出现后再试。';

const QUALITIES: { value: Quality; label: string; title: string }[] = [
  { value: '100k', label: '流畅', title: '10 万个高斯点' },
  { value: '500k', label: '标准', title: '50 万个高斯点' },
  { value: 'full_res', label: '极致', title: '全部高斯点' },
];

function initialQuality(): Quality {
  try {
    const { tier } = renderProfile();
    return tier === 'low' ? '100k' : tier === 'ultra' ? 'full_res' : '500k';
  } catch {
    return '500k';
  }
}

function pixelRatios() {
  const profile = renderProfile();
  const ultraOnIntegrated = isUltraOnIntegrated(profile);
  const dpr = window.devicePixelRatio || 1;
  return {
    pixelRatio: ultraOnIntegrated ? movingPixelRatio(profile) : Math.min(profile.maxPixelRatio, dpr * (profile.tier === 'ultra' ? 1.25 : 1)),
    stillPixelRatio: profile.maxPixelRatio,
    minPixelRatio: profile.minPixelRatio,
    maxFps: ultraOnIntegrated ? 60 : undefined,
  };
}

const coarsePointer = () => {
  try {
    return window.matchMedia('(pointer: coarse)').matches;
  } catch {
    return false;
  }
};

/** The overlay's page-wide effects: no page scrolling, other renderers paused. */
function useImmersive(): void {
  useEffect(() => {
    const root = document.documentElement;
    const overflow = root.style.overflow;
    root.style.overflow = 'hidden';
    setImmersive(true);
    return () => {
      root.style.overflow = overflow;
      setImmersive(false);
    };
  }, []);
}

export function WorldWalk({ task, scene, poster, title, onClose }: WorldWalkProps) {
  useImmersive();
  const mount = useRef<HTMLDivElement>(null);
  const engineRef = useRef<WorldEngine | null>(null);
  const [quality0] = useState(initialQuality);
  const [coarse] = useState(coarsePointer);
  const demo = !!task.world?.demo;
  const [mode, setMode] = useState<Mode>(demo ? 'fly' : 'walk');
  const modeRef = useRef(mode);
  modeRef.current = mode;
  const [load, setLoad] = useState<Load>({ phase: 'loading', progress: 0 });
  const [retry, setRetry] = useState(0);
  const [refreshed, setRefreshed] = useState<WorldTask | null>(null);
  const refreshTried = useRef(false);
  const userChose = useRef(false);
  const [quality, setQuality] = useState<Quality>(quality0);
  const [report, setReport] = useState<QualityReport | null>(null);
  const [hint, setHint] = useState(false);
  const [note, setNote] = useState('');
  const [closing, setClosing] = useState(false);
  const closed = useRef(false);

  const current = newerLinks(task, refreshed);
  const world = current.world;
  const ready = load.phase === 'ready';

  useEffect(() => {
    let live = true;
    let engine: WorldEngine | null = null;
    setLoad({ phase: 'loading', progress: 0 });
    const fail = (message: string) => live && setLoad({ phase: 'error', message });
    void (async () => {
      const fresh = await withFreshLinks(current);
      if (fresh !== current && live) setRefreshed(fresh);
      const w = fresh.world;
      if (!w) return fail(NO_SCENE);
      if (!w.demo) await chooseRouteForWorld(w);
      const assets = worldEngineAssets(w, scene);
      if (!assets) return fail(NO_SCENE);
      const module = await loadWorldEngine();
      if (!live || !mount.current) return;
      engine = module.createWorldEngine({
        container: mount.current,
        assets,
        quality: quality0,
        startQuality: worldStartQuality(),
        autoQuality: !userChose.current,
        ...pixelRatios(),
        eyeHeight: 1.6,
        bounds: w.demo ? { radius: 1.2 } : undefined,
        mode: modeRef.current,
        reducedMotion: prefersReducedMotion(),
        onProgress: (fraction) => live && setLoad((l) => (l.phase === 'loading' ? { phase: 'loading', progress: fraction } : l)),
        onReady: () => live && setLoad({ phase: 'ready' }),
        onQuality: (r) => {
          if (!live) return;
          setReport(r);
          if (!r.loading) setQuality(r.shown as Quality);
        },
        onFirstMove: () => live && setHint(false),
        onError: (error) => {
          if (!live) return;
          const message = error?.message ?? '';
          if (!refreshTried.current && !w.demo && REFRESHABLE.test(message)) {
            refreshTried.current = true;
            void refreshWorld(fresh).then((next) => {
              if (!live) return;
              setRefreshed(next);
              setRetry((n) => n + 1);
            });
            return;
          }
          fail(message || '世界没能载入。');
        },
      });
      engineRef.current = engine;
    })().catch((error: unknown) => fail((error as Error)?.message || '世界没能载入。'));
    return () => {
      live = false;
      engine?.dispose();
      if (engineRef.current === engine) engineRef.current = null;
    };
    // The engine restarts for another work, another world or a retry only.
  }, [task.jobId, world?.id, retry]);

  // Renewed links reach the running engine, so later detail levels still load.
  useEffect(() => {
    const assets = world && !world.demo ? worldEngineAssets(world, scene) : null;
    if (assets) engineRef.current?.updateLinks(assets);
  }, [world]);

  useEffect(() => {
    if (!ready) return;
    setHint(true);
    const timer = setTimeout(() => setHint(false), HINT_MS);
    return () => clearTimeout(timer);
  }, [ready]);

  useEffect(() => {
    if (!note) return;
    const timer = setTimeout(() => setNote(''), NOTE_MS);
    return () => clearTimeout(timer);
  }, [note]);

  const close = () => {
    if (closed.current) return;
    closed.current = true;
    engineRef.current?.setPaused(true);
    setClosing(true);
    setTimeout(onClose, prefersReducedMotion() ? 0 : CLOSE_MS);
  };
  const closeRef = useRef(close);
  closeRef.current = close;

  // Escape closes from the commit that shows the walk.
  useLayoutEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.defaultPrevented) closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const pickQuality = (value: string) => {
    const engine = engineRef.current;
    if (!engine) return;
    userChose.current = true;
    setQuality(value as Quality);
    engine.setAutoQuality(false);
    const failed = () => setNote('切换画质失败，仍是原来的画质');
    engine.setQuality(value).catch(async (error: unknown) => {
      if (world?.demo || !REFRESHABLE.test((error as Error)?.message ?? '')) return failed();
      // A refused link: renew the links once and ask again.
      const next = await refreshWorld(current);
      const assets = next.world && worldEngineAssets(next.world, scene);
      if (next === current || !assets || engineRef.current !== engine) return failed();
      setRefreshed(next);
      engine.updateLinks(assets);
      await engine.setQuality(value).catch(failed);
    });
  };

  const screenshot = async () => {
    try {
      const png = await engineRef.current!.capture();
      setNote(await deliverScreenshot(png, task.jobId));
    } catch {
      setNote('截图失败');
    }
  };

  const veilImage = world?.thumbnail ? relayWorldUrl(world.thumbnail) : poster;
  const loadingPercent = load.phase === 'loading' ? Math.round(load.progress * 100) : 100;
  const qualityItems = QUALITIES.map((q) => ({
    value: q.value,
    title: q.title,
    label: report?.loading === q.value ? `${q.label} ${Math.round(report.progress * 100)}%` : q.label,
    disabled: !ready || !world?.splats[q.value],
  }));

  return (
    <div className="world-walk" data-closing={closing || undefined} data-mode={mode} role="dialog" aria-modal="true" aria-label="走进世界">
      <div className="world-walk-mount" ref={mount} />

      {!ready && (
        <div className="world-walk-veil" data-phase={load.phase}>
          {(world?.pano || veilImage) && <div className="world-walk-veil-image" style={{ backgroundImage: cssImage(veilImage) }} />}
          {load.phase === 'error' ? (
            <div className="world-walk-veil-body" role="alert">
              <h2>世界没能打开</h2>
              <p>{load.message}</p>
              <div className="world-walk-veil-actions">
                <button type="button" onClick={() => setRetry((n) => n + 1)}>
                  重试
                </button>
                <button type="button" onClick={close}>
                  返回工作室
                </button>
              </div>
            </div>
          ) : (
            <div className="world-walk-veil-body">
              <div className="world-walk-ring" role="progressbar" aria-label="世界载入进度" aria-valuenow={loadingPercent} style={{ '--p': (loadingPercent / 100).toFixed(3) } as CSSProperties} />
              <h2>{load.phase === 'loading' && load.progress >= 0.9 ? '正在解析场景与碰撞网格' : '正在载入世界'}</h2>
              <p>
                {loadingPercent}%{demo ? ' · 演示：这件作品自己的场景' : ''}
              </p>
            </div>
          )}
        </div>
      )}

      <header className="world-walk-title">
        <p className="world-walk-eyebrow">{demo ? '演示 · 你的场景' : WALK_EYEBROW}</p>
        <h2>{title || '走进世界'}</h2>
        {!demo && world?.caption && <p className="world-walk-caption">{world.caption}</p>}
      </header>
      <button type="button" className="world-walk-close" aria-label="离开世界（Esc）" title="离开世界（Esc）" onClick={close}>
        ×
      </button>

      {hint && <WalkHint coarse={coarse} mode={mode} />}
      {note && (
        <p className="world-walk-note" role="status">
          {note}
        </p>
      )}

      <div className="world-walk-dock">
        <LiquidTabBar
          variant="dock"
          tone="dark"
          label="移动方式"
          value={mode}
          items={[
            { value: 'walk', label: '行走', title: '贴地行走，会被墙挡住' },
            { value: 'fly', label: '飞行', title: '自由飞行，仍不会穿墙' },
          ]}
          onChange={(value) => {
            setMode(value as Mode);
            engineRef.current?.setMode(value as Mode);
          }}
        />
        {!demo && <LiquidTabBar variant="dock" tone="dark" label="画质" value={quality} items={qualityItems} onChange={pickQuality} />}
        <button type="button" className="world-walk-tool" title="回到起点" onClick={() => engineRef.current?.resetView()}>
          起点
        </button>
        <button type="button" className="world-walk-tool" title="截图" disabled={!ready} onClick={() => void screenshot()}>
          截图
        </button>
      </div>

      {coarse && ready && (
        <WalkJoystick onMove={(x, y) => engineRef.current?.setMoveInput(x, y)} onDrag={() => setHint(false)} />
      )}
    </div>
  );
}

/** Whichever of the task and its refreshed copy carries the later-expiring links. */
function newerLinks(task: WorldTask, refreshed: WorldTask | null): WorldTask {
  if (!refreshed || refreshed.world?.id !== task.world?.id) return task;
  return (refreshed.world?.linksExpireAt ?? 0) >= (task.world?.linksExpireAt ?? 0) ? refreshed : task;
}

function WalkHint({ coarse, mode }: { coarse: boolean; mode: Mode }) {
  if (coarse) return <p className="world-walk-hint">左下角摇杆走动 · 在画面上拖动转头</p>;
  return (
    <p className="world-walk-hint">
      <kbd>W</kbd>
      <kbd>A</kbd>
      <kbd>S</kbd>
      <kbd>D</kbd> 走动 · 按住拖动转头 · <kbd>Shift</kbd> 奔跑
      {mode === 'fly' && (
        <>
          {' · '}
          <kbd>空格</kbd> / <kbd>C</kbd> 升降
        </>
      )}
      {' · '}
      <kbd>Esc</kbd> 离开
    </p>
  );
}
