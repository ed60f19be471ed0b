import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { DownloadProgress } from '../scene/types';
import type { RenderTier } from '../shared/tiers';
import { buildTimeline, type MoveId } from './moves';
import { loadLook, saveLook, type LookSettings } from './look/look';
import { fetchSceneBytes, sceneIdentity } from './viewer/scene-bytes';
import { StudioSession } from './viewer/studio-session';
import type { SceneFormat } from './viewer/splat-viewer';
import { useRig, type LiveMove } from './rig/use-rig';
import { MoveCard } from './rig/MoveCard';
import { SequenceCard } from './rig/SequenceCard';
import { LookCard } from './rig/LookCard';
import { QualityControl } from './rig/QualityControl';
import { LoadingOverlay } from './stage/LoadingOverlay';
import { KeyHint } from './stage/KeyHint';
import { prefersReducedMotion } from './stage/motion';
import './studio.css';

/** What the export and the line sculpture get from the studio. */
export interface StudioHandle {
  session: StudioSession | null;
  ready: boolean;
  exporting: boolean;
  setExporting(on: boolean): void;
  exportSupported: boolean;
  shots: MoveId[];
  look: LookSettings;
  /** Back to the home pose and free navigation, also clearing the rig's live move. */
  returnToFree(): void;
}

export interface StudioViewerProps {
  plyUrl: string;
  jobId?: string;
  backendUrl?: string;
  sceneFormat?: SceneFormat;
  posterUrl?: string;
  previewQuality?: 'full' | 'mobile';
  preparationError?: string;
  onPreparationRetry?: () => void;
  onAssetLoaded?: (bytes: Uint8Array) => void;
  lead?: ReactNode;
  /** Limit on parsing and the first depth sort (120 s unless given). */
  parseLimitMs?: number;
  /** Page content placed right under the stage, above the rig. */
  belowStage?: ReactNode;
  sculptureCard?: (studio: StudioHandle) => ReactNode;
  exportCard?: (studio: StudioHandle) => ReactNode;
}

const ZERO_PROGRESS: DownloadProgress = { received: 0, total: 0, retry: 0, lossless: false };

export function StudioViewer(props: StudioViewerProps) {
  const { plyUrl, jobId, backendUrl, sceneFormat = 'ply', onAssetLoaded, parseLimitMs } = props;
  const host = useRef<HTMLDivElement>(null);
  const sessionRef = useRef<StudioSession | null>(null);
  const cache = useRef<{ identity: string; bytes: Uint8Array } | null>(null);
  const restart = useRef(false);
  const assetLoaded = useRef(onAssetLoaded);
  assetLoaded.current = onAssetLoaded;
  const reducedMotion = useMemo(prefersReducedMotion, []);

  const [reloads, setReloads] = useState(0);
  const [ready, setReady] = useState(false);
  const [error, setError] = useState('');
  const [phase, setPhase] = useState<'download' | 'decode'>('download');
  const [progress, setProgress] = useState<DownloadProgress>(ZERO_PROGRESS);
  const [elapsed, setElapsed] = useState(0);
  const [stalled, setStalled] = useState(false);
  const [stats, setStats] = useState<{ points: number; bytes: number } | null>(null);
  const [exporting, setExportingState] = useState(false);
  const [exportSupported, setExportSupported] = useState(true);
  const [published, setPublished] = useState<{ tier: RenderTier; ratio: number } | null>(null);
  const [look, setLook] = useState<LookSettings>(loadLook);
  const lookRef = useRef(look);
  lookRef.current = look;

  const camera = useMemo(
    () => ({
      setPreviewMode: (id: LiveMove) => sessionRef.current?.setPreviewMode(id),
      playSequence: (ids: MoveId[]) => sessionRef.current?.playSequence(buildTimeline(ids, true)),
    }),
    [],
  );
  const rig = useRig(camera, reducedMotion);
  const cameraWentFree = rig.cameraWentFree;

  useEffect(() => {
    setReady(false);
    setError('');
    setPhase('download');
    setProgress(ZERO_PROGRESS);
    setElapsed(0);
    setStalled(false);
    setStats(null);
    // Every load starts in free navigation; no move of an earlier load stays live.
    cameraWentFree();
    if (!plyUrl || !host.current) return;
    const restarting = restart.current;
    restart.current = false;
    if (typeof VideoEncoder === 'undefined') setExportSupported(false);
    const request = { url: plyUrl, jobId, backendUrl };
    const identity = sceneIdentity(request, location.href);
    if (restarting || cache.current?.identity !== identity) cache.current = null;
    const cached = cache.current;
    const session = new StudioSession(
      {
        host: host.current,
        format: sceneFormat,
        look: lookRef.current,
        reducedMotion,
        parseLimitMs,
        obtainBytes: (signal, onProgress) =>
          cached ? Promise.resolve(cached.bytes) : fetchSceneBytes(request, location.href, { signal, onProgress, restart: restarting }),
      },
      {
        onPhase: setPhase,
        onProgress: setProgress,
        onTick: (seconds, isStalled) => {
          setElapsed(seconds);
          setStalled(isStalled);
        },
        onBytes: (bytes) => {
          cache.current = { identity, bytes };
          assetLoaded.current?.(bytes);
        },
        onReady: (s) => {
          setStats(s);
          setStalled(false);
          setReady(true);
        },
        onError: (message) => {
          setReady(false);
          setStalled(false);
          setError(message);
        },
        onRatio: (tier, ratio) => setPublished({ tier, ratio }),
        onFreeFlight: cameraWentFree,
      },
    );
    sessionRef.current = session;
    void session.run();
    return () => {
      session.cancel();
      sessionRef.current = null;
      setExportingState(false);
    };
  }, [plyUrl, jobId, backendUrl, sceneFormat, reloads, reducedMotion, cameraWentFree, parseLimitMs]);

  const changeLook = useCallback((change: Partial<LookSettings>) => {
    const next = { ...lookRef.current, ...change };
    setLook(next);
    saveLook(next);
    sessionRef.current?.applyLook(next);
  }, []);

  const reload = useCallback((fromScratch: boolean) => {
    if (fromScratch) restart.current = true;
    setReloads((n) => n + 1);
  }, []);

  const setExporting = useCallback((on: boolean) => {
    if (sessionRef.current) sessionRef.current.exporting = on;
    setExportingState(on);
  }, []);

  const handle: StudioHandle = {
    session: sessionRef.current,
    ready,
    exporting,
    setExporting,
    exportSupported,
    shots: rig.shots,
    look,
    returnToFree: () => rig.preview('free'),
  };

  const shownError = props.preparationError || error;
  const lightweight = props.previewQuality === 'mobile';
  return (
    <div
      className="screen studio-viewer"
      data-scene-ready={ready || undefined}
      data-scene-points={stats?.points}
      data-scene-bytes={stats?.bytes}
    >
      <div className="studio-stage">
        <div ref={host} className="studio-canvas-host" />
        {!ready && !shownError && (
          <LoadingOverlay
            posterUrl={props.posterUrl}
            view={{ hasUrl: !!plyUrl, phase, progress, elapsed, stalled, lightweight }}
            onRestart={() => reload(true)}
          />
        )}
        {shownError && (
          <div className="studio-error" role="alert">
            <h3>场景未能载入</h3>
            <p>{shownError}</p>
            <button
              type="button"
              onClick={() => (props.preparationError ? props.onPreparationRetry?.() : reload(!cache.current))}
            >
              重新加载场景
            </button>
          </div>
        )}
        {ready && !exporting && <KeyHint />}
      </div>
      {props.belowStage}
      <div className="studio-rig">
        {props.lead}
        <MoveCard
          rig={rig}
          ready={ready}
          exporting={exporting}
          quality={<QualityControl published={ready ? published : null} disabled={exporting} />}
        />
        <LookCard look={look} onChange={changeLook} ready={ready} exporting={exporting} />
        {props.sculptureCard?.(handle)}
        <div className="studio-rig-grid">
          <SequenceCard rig={rig} ready={ready} exporting={exporting} reducedMotion={reducedMotion} />
          {props.exportCard?.(handle)}
        </div>
      </div>
    </div>
  );
}
