// The studio's world card: choose a size, start a generation, follow it
// (also across reloads), and open the finished world.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { SegmentedControl } from '../ui';
import { isSendEnter } from '../shared/enter-key';
import { prefetchWorld } from './world-engine-loader';
import {
  estimateWorldProgress,
  expectedWorldSeconds,
  formatWorldTime,
  worldModelOf,
  worldStageIndex,
  WORLD_MODELS,
  WORLD_STAGES,
} from './world-models';
import { cssImage } from './world-record';
import { chooseRouteForWorld, relayWorldUrl } from './world-route';
import { discardWorldTask, refreshWorld, startWorld, storedWorldModel, storeWorldModel, useFreshLinks, useWorldTask } from './world-store';
import type { WorldTask } from './world-tasks';
import * as T from './world-texts';
import { WorldWalk, type WorldScene } from './WorldWalk';
import '../ui/pill-button.css';
import './world-maker.css';

export interface WorldMakerProps {
  work: { job_id: string; backend_url?: string };
  poster?: string;
  scene?: WorldScene;
  title?: string;
  /** Whether the service generates worlds; undefined while its health is checked. */
  world: boolean | undefined;
}

const CONFIRM_MS = 3500;
const OFFLINE_AFTER_MS = 15_000;
const MODEL_OPTIONS = WORLD_MODELS.map(({ value, label, sub, title }) => ({ value, label, sub, title }));
const CJK = /[\u3400-\u9fff]/;

type CardState = 'done' | 'pending' | 'failed' | 'idle';

function cardState(task: WorldTask | null): CardState {
  if (task?.status === 'done' && task.world) return 'done';
  if (task?.status === 'pending') return 'pending';
  return task?.status === 'failed' ? 'failed' : 'idle';
}

/** A flag that resets itself a while after it was set. */
function useArmed(): [boolean, (on: boolean) => void] {
  const [armed, setArmed] = useState(false);
  useEffect(() => {
    if (!armed) return;
    const timer = setTimeout(() => setArmed(false), CONFIRM_MS);
    return () => clearTimeout(timer);
  }, [armed]);
  return [armed, setArmed];
}

function useClock(running: boolean): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    setNow(Date.now());
    if (!running) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return now;
}

function usePosterRatio(poster: string | undefined): number {
  const [ratio, setRatio] = useState(1.6);
  useEffect(() => {
    setRatio(1.6);
    if (!poster) return;
    const image = new Image();
    image.onload = () => image.naturalHeight > 0 && setRatio(image.naturalWidth / image.naturalHeight);
    image.src = poster;
  }, [poster]);
  return ratio;
}

/** Once a generated world is done, the route is chosen so its thumbnail loads the right way. */
function useWorldRoute(task: WorldTask | null): void {
  const [, setDecided] = useState(0);
  const world = task?.status === 'done' ? task.world : undefined;
  useEffect(() => {
    if (!world || world.demo) return;
    let live = true;
    void chooseRouteForWorld(world).then(() => live && setDecided((n) => n + 1));
    void prefetchWorld(world);
    return () => {
      live = false;
    };
  }, [world]);
}

export function WorldMaker({ work, poster, scene, title, world: worldFlag }: WorldMakerProps) {
  const task = useWorldTask(work.job_id);
  const [model, setModel] = useState(storedWorldModel);
  const [prompt, setPrompt] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const [startError, setStartError] = useState('');
  const [walking, setWalking] = useState(false);
  const [abandonArmed, setAbandonArmed] = useArmed();
  const [regenerateArmed, setRegenerateArmed] = useArmed();
  const ratio = usePosterRatio(poster);
  const state = cardState(task);
  const now = useClock(state === 'pending');
  useWorldRoute(task);
  useFreshLinks(task);

  const connecting = !task && worldFlag === undefined;
  const demo = task ? !!task.demo : worldFlag === false;
  const progress = state === 'pending' && task ? estimateWorldProgress(task, now) : 0;
  const shown = state === 'done' ? 1 : progress;

  const start = async () => {
    if (submitting || connecting) return;
    setSubmitting(true);
    setStartError('');
    try {
      await startWorld(work, { model, prompt, demo: worldFlag !== true });
    } catch (error) {
      setStartError((error as Error)?.message || '没能开始生成，请稍后重试。');
    } finally {
      setSubmitting(false);
    }
  };

  const visualStyle = {
    '--poster': cssImage(poster),
    '--ar': String(ratio),
    '--p': shown.toFixed(3),
  } as CSSProperties;

  return (
    <section id="world-card" className="world-card" data-state={state}>
      <div className="world-visual" style={visualStyle}>
        {state === 'done' && task?.world?.thumbnail ? (
          <WorldThumbnail task={task} url={task.world.thumbnail} />
        ) : (
          <>
            <span className="world-layer world-layer-poster" aria-hidden="true" />
            <span className="world-layer world-layer-sky" aria-hidden="true" />
            <span className="world-layer world-layer-ground" aria-hidden="true" />
          </>
        )}
        <svg className="world-orbit" viewBox="0 0 200 120" aria-hidden="true">
          <ellipse cx="100" cy="64" rx="88" ry="30" pathLength={100} />
          <ellipse cx="100" cy="64" rx="88" ry="30" pathLength={100} strokeDasharray={`${(state === 'pending' ? progress : state === 'done' ? 1 : 0.18) * 100} 100`} />
        </svg>
        {state === 'done' && (
          <button type="button" className="pill-button world-enter-visual" onClick={() => setWalking(true)}>
            走进世界 →
          </button>
        )}
        {state === 'pending' && <span className="world-percent">{Math.round(progress * 100)}%</span>}
      </div>

      <div className="world-copy">
        <p className="world-eyebrow">
          {T.MAKER_EYEBROW}
          {demo && (
            <span className="world-badge" title={T.DEMO_BADGE_TITLE}>
              演示模式
            </span>
          )}
        </p>
        {task && state === 'pending' ? (
          <PendingCopy task={task} now={now} progress={progress} armed={abandonArmed} onAbandon={() => (abandonArmed ? discardWorldTask(work.job_id) : setAbandonArmed(true))} />
        ) : task && state === 'done' ? (
          <DoneCopy
            task={task}
            armed={regenerateArmed}
            onEnter={() => setWalking(true)}
            onRegenerate={() => (task.demo || regenerateArmed ? discardWorldTask(work.job_id) : setRegenerateArmed(true))}
          />
        ) : (
          <>
            <h3 className="world-heading">走进这张照片。</h3>
            <p className="world-text">{T.IDLE_TEXT}</p>
            <SegmentedControl
              options={MODEL_OPTIONS}
              value={model}
              onChange={(value) => {
                setModel(value);
                storeWorldModel(value);
              }}
              label="世界的大小与精细度"
              size="md"
              disabled={submitting}
              className="world-models"
            />
            <label className="world-prompt">
              <span>补充描述（可选）</span>
              <input
                value={prompt}
                maxLength={300}
                placeholder={T.PROMPT_PLACEHOLDER}
                onChange={(e) => setPrompt(e.target.value)}
                onKeyDown={(e) => isSendEnter(e) && void start()}
              />
            </label>
            <div className="world-start">
              <button type="button" className="pill-button pill-button-primary" disabled={submitting || connecting} onClick={() => void start()}>
                {submitting ? '正在提交…' : '✦ 创建场景'}
              </button>
              <StartNote task={task} startError={startError} connecting={connecting} demo={demo} />
            </div>
          </>
        )}
      </div>
      {walking && task?.world &&
        createPortal(<WorldWalk task={task} scene={scene} poster={poster} title={title} onClose={() => setWalking(false)} />, document.body)}
    </section>
  );
}

/** The world's thumbnail; when it fails to load, the links are renewed once. */
function WorldThumbnail({ task, url }: { task: WorldTask; url: string }) {
  const renewed = useRef(false);
  const onError = () => {
    if (renewed.current) return;
    renewed.current = true;
    void refreshWorld(task);
  };
  return <img className="world-thumb" src={relayWorldUrl(url)} alt="生成的世界" onError={onError} />;
}

function StartNote({ task, startError, connecting, demo }: { task: WorldTask | null; startError: string; connecting: boolean; demo: boolean }) {
  if (task?.status === 'failed') return <p className="world-note world-note-error">上次没有成功：{task.error}</p>;
  if (startError) return <p className="world-note world-note-error" role="alert">{startError}</p>;
  if (connecting) return <p className="world-note">正在连接服务…</p>;
  return <p className="world-note">{demo ? '演示：约 15 秒走完整个流程。' : T.SEND_NOTE}</p>;
}

interface PendingProps {
  task: WorldTask;
  now: number;
  progress: number;
  armed: boolean;
  onAbandon(): void;
}

function connectionLine(task: WorldTask, now: number): { state: 'offline' | 'live' | 'wait'; text: string } {
  if (task.unreachableSince !== undefined && now - task.unreachableSince > OFFLINE_AFTER_MS) {
    return { state: 'offline', text: T.OFFLINE_LINE(formatWorldTime((now - task.unreachableSince) / 1000)) };
  }
  if (task.operationId && task.checkedAt !== undefined) return { state: 'live', text: T.LIVE_LINE(Math.max(0, Math.floor((now - task.checkedAt) / 1000))) };
  return { state: 'wait', text: task.operationId ? T.CONNECTING_LINE : T.HANDING_OVER_LINE };
}

function PendingCopy({ task, now, progress, armed, onAbandon }: PendingProps) {
  const stage = worldStageIndex(progress);
  const elapsed = Math.max(0, (now - task.started) / 1000);
  const expected = expectedWorldSeconds(task);
  const line = task.demo ? null : connectionLine(task, now);
  return (
    <>
      <h3 className="world-heading">
        {WORLD_STAGES[stage].label}
        <span className="world-dots" aria-hidden="true" />
      </h3>
      <ol className="world-stages" aria-label="生成进度">
        {WORLD_STAGES.map((s, i) => (
          <li key={s.label} data-state={i < stage ? 'done' : i === stage ? 'now' : 'next'}>
            <strong>{s.label}</strong>
            <span>{s.note}</span>
          </li>
        ))}
      </ol>
      <div className="world-bar" role="progressbar" aria-label="世界生成进度" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(progress * 100)}>
        <span style={{ transform: `scaleX(${progress})` }} />
      </div>
      <p className="world-timing">
        已等待 {formatWorldTime(elapsed)}
        {elapsed > 1.4 * expected ? ' · 比平时久一些，仍在生成' : ` · 预计 ${formatWorldTime(expected)}`}
        <span className="world-model-label">{task.demo ? '演示' : (worldModelOf(task.model)?.label ?? task.model)}</span>
      </p>
      {line && (
        <p className="world-connection" data-state={line.state}>
          {line.text}
        </p>
      )}
      <p className="world-note">{T.LEAVE_NOTE}</p>
      {!task.demo && elapsed > 3 * expected && (
        <button type="button" className="pill-button pill-button-quiet" data-armed={armed || undefined} onClick={onAbandon}>
          {armed ? '再点一次：放弃这次生成' : '等太久了，放弃这次生成'}
        </button>
      )}
    </>
  );
}

function DoneCopy({ task, armed, onEnter, onRegenerate }: { task: WorldTask; armed: boolean; onEnter(): void; onRegenerate(): void }) {
  const caption = task.world?.caption;
  return (
    <>
      <h3 className="world-heading">世界已生成。</h3>
      {caption && (
        <blockquote className="world-caption" lang={CJK.test(caption) ? 'zh' : 'en'}>
          {caption}
        </blockquote>
      )}
      <p className="world-text">{task.demo ? T.DEMO_DONE_TEXT : T.WALK_TEXT}</p>
      <div className="world-start">
        <button type="button" className="pill-button pill-button-primary" onClick={onEnter}>
          走进世界 →
        </button>
        {task.world?.marbleUrl && (
          <a className="pill-button pill-button-quiet" href={task.world.marbleUrl} target="_blank" rel="noopener noreferrer">
            {T.OPEN_ELSEWHERE}
          </a>
        )}
        <button type="button" className="pill-button pill-button-quiet" data-armed={armed || undefined} onClick={onRegenerate}>
          {armed ? '再点一次：换掉这个世界' : '重新生成'}
        </button>
      </div>
    </>
  );
}
