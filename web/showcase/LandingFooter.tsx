// The landing's footer: the scene picker with its dwell bar, the loading
// status (or the poster fallback with a reload), the scroll hint, the edition
// line and the photo credits.
import type { CSSProperties } from 'react';
import { SegmentedControl } from '../ui';
import type { ShowcaseScene } from './scenes';
import { SCENES } from './scenes';
import type { useSceneCycle } from './use-scene-cycle';

interface Props {
  cycle: ReturnType<typeof useSceneCycle>;
  scene: ShowcaseScene;
  reduced: boolean;
  onHint: () => void;
}

const CREDITS = './scene/CREDITS.txt';

function statusText({ status, progress }: Props['cycle']): string {
  if (status === 'ready') return '实时 3D · 拖动探索';
  if (status === 'fallback') return '原图预览';
  return progress.phase === 'process' ? '正在整理空间' : '正在唤醒空间';
}

function ProgressBar({ cycle }: { cycle: Props['cycle'] }) {
  const { phase, percent } = cycle.progress;
  const state = phase === 'process' ? 'process' : percent === null ? 'unknown' : 'download';
  const valueText = phase === 'process' ? '下载完成，正在整理空间' : percent === null ? '正在下载' : undefined;
  return (
    <span className="landing-progress">
      <span
        role="progressbar"
        aria-label="三维场景载入进度"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent ?? undefined}
        aria-valuetext={valueText}
        data-state={state}
        style={{ '--p': `${percent ?? 0}%` } as CSSProperties}
      />
      {percent !== null && <span className="landing-percent">{percent}%</span>}
    </span>
  );
}

export function LandingFooter(props: Props) {
  const { cycle, scene, reduced, onHint } = props;
  const options = SCENES.map((s) => ({ value: s.id, label: s.name, title: `${s.name} · ${s.place}` }));
  const dwellBar = cycle.status === 'ready' && !reduced;
  return (
    <footer className="landing-footer">
      <div className="landing-picker">
        <SegmentedControl
          options={options}
          value={scene.id}
          onChange={(id) => cycle.show(SCENES.findIndex((s) => s.id === id))}
          label="切换展示场景"
        />
        {dwellBar && (
          <span
            // restarted from the cycle's clock at every pause and resume
            key={`${scene.id}:${cycle.reloads}:${cycle.dwellSpent}`}
            className="landing-dwell"
            data-paused={cycle.exploring || undefined}
            style={{ '--dwell': `${cycle.dwell}ms`, '--dwell-spent': `${-cycle.dwellSpent}ms` } as CSSProperties}
            aria-hidden="true"
          />
        )}
      </div>
      <p className="landing-status" role="status">
        <span>{statusText(cycle)}</span>
        {cycle.status === 'fallback' && (
          <button type="button" className="landing-reload" onClick={cycle.reload}>
            重新载入 3D
          </button>
        )}
        {cycle.status === 'loading' && <ProgressBar cycle={cycle} />}
      </p>
      <button type="button" className="landing-hint" aria-label="向下滚动，显示开始创作" onClick={onHint}>
        向下滚动
      </button>
      <p className="landing-edition">
        {scene.place} · 由一张照片重建 ·{' '}
        <a href={CREDITS} target="_blank" rel="noreferrer">
          图片来源与许可
        </a>
      </p>
    </footer>
  );
}
