// The workflow's illustration: photo, scene as points, camera path. While it
// plays (and shows), the stage advances every two seconds.
import { useEffect, useRef } from 'react';
import { LANDING_PHOTO, STAGES } from './content';
import { useInView, usePageVisible } from './hooks';

export const STAGE_STEP_MS = 2000;
const PATH = 'M38 176C95 119 189 225 303 140';

interface Props {
  stage: number;
  onStageChange: (stage: number) => void;
  playing: boolean;
  onPlayingChange: (playing: boolean) => void;
  active: boolean;
}

function useStageCycle({ stage, onStageChange, playing, active }: Props, shown: boolean) {
  const pageVisible = usePageVisible();
  const running = active && shown && pageVisible && playing;
  useEffect(() => {
    if (!running) return;
    const timer = setTimeout(() => onStageChange((stage + 1) % STAGES.length), STAGE_STEP_MS);
    return () => clearTimeout(timer);
  }, [running, stage, onStageChange]);
}

function Scene({ stage }: { stage: number }) {
  return (
    <svg className="workflow-scene" viewBox="0 0 360 220" aria-hidden="true">
      <defs>
        <pattern id="workflow-grid" width="20" height="20" patternUnits="userSpaceOnUse">
          <path d="M20 0H0V20" fill="none" className="workflow-grid-line" />
        </pattern>
        <pattern id="workflow-dots" width="5" height="5" patternUnits="userSpaceOnUse">
          <circle cx="2.5" cy="2.5" r="1.6" fill="#fff" />
        </pattern>
        <mask id="workflow-points">
          <rect width="360" height="220" fill="url(#workflow-dots)" />
        </mask>
      </defs>
      <rect width="360" height="220" fill="url(#workflow-grid)" />
      <image className="workflow-photo" href={LANDING_PHOTO} x="40" y="34" width="180" height="120" preserveAspectRatio="xMidYMid slice" />
      <image className="workflow-points" href={LANDING_PHOTO} x="120" y="60" width="180" height="120"
        preserveAspectRatio="xMidYMid slice" mask="url(#workflow-points)" />
      <path key={stage} className="workflow-path" d={PATH} pathLength={1} />
      <circle className="workflow-start" cx="38" cy="176" r="4.5" />
      <g className="workflow-camera" transform="translate(303 140) rotate(-30)">
        <rect x="-13" y="-9" width="22" height="18" rx="3" />
        <path d="M9 -5L17 -9V9L9 5Z" />
      </g>
      <text className="workflow-index" x="16" y="24">{STAGES[stage].index}</text>
    </svg>
  );
}

export function WorkflowPreview(props: Props) {
  const { stage, onStageChange, playing, onPlayingChange } = props;
  const ref = useRef<HTMLElement>(null);
  const shown = useInView(ref, 0.25);
  useStageCycle(props, shown);
  const caption = STAGES[stage].caption;
  return (
    <figure ref={ref} className="workflow-preview" data-stage={stage} data-playing={playing ? 'true' : 'false'}
      aria-label={`交互流程示意：${caption}`}>
      <Scene stage={stage} />
      <div className="workflow-controls">
        <div className="workflow-stages">
          {STAGES.map((s, i) => (
            <button key={s.index} type="button" aria-pressed={i === stage} onClick={() => {
              onPlayingChange(false);
              onStageChange(i);
            }}>{s.button}</button>
          ))}
        </div>
        <button type="button" className="workflow-play" aria-label={playing ? '暂停流程自动播放' : '播放流程示意'}
          onClick={() => onPlayingChange(!playing)}>{playing ? '暂停' : '播放'}</button>
      </div>
      <figcaption><span className="workflow-tag">交互流程示意</span>{caption}</figcaption>
    </figure>
  );
}
