// The camera-move demo: one scene, four camera moves, one video each. Only the
// current video plays; sources attach near the viewport, the next one ahead.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { SegmentedControl } from '../ui';
import { DEMOS } from './content';
import { nextIndex, NEXT_ATTACH_DELAY_MS, preloadHint, shouldPlay, wantsSource, type DemoLoadState } from './demo-loading';
import { useInView, useReducedMotion } from './hooks';

interface Props {
  containerRef: RefObject<HTMLDivElement | null>;
  active: boolean;
}

const NOTICE = '视频暂不可用，正在展示预览图';

function useDemoSources(state: DemoLoadState) {
  const [attached, setAttached] = useState<ReadonlySet<number>>(new Set());
  useEffect(() => {
    const wanted = DEMOS.map((_, i) => i).filter((i) => wantsSource(i, state) && !attached.has(i));
    if (wanted.length) setAttached(new Set([...attached, ...wanted]));
  }, [state, attached]);
  return attached;
}

export function CameraMoveDemo({ containerRef, active }: Props) {
  const [current, setCurrent] = useState(0);
  const [preattached, setPreattached] = useState<number | null>(null);
  const [playable, setPlayable] = useState<ReadonlySet<number>>(new Set());
  const [failed, setFailed] = useState<ReadonlySet<number>>(new Set());
  const [progress, setProgress] = useState(0);
  const videos = useRef<(HTMLVideoElement | null)[]>([]);
  const near = useInView(containerRef, 0, 350);
  const visible = useInView(containerRef, 0.12);
  const reducedMotion = useReducedMotion();
  const load: DemoLoadState = { current, count: DEMOS.length, near, active, preattached };
  const attached = useDemoSources(load);

  useEffect(() => {
    if (!playable.has(current) || !active) return;
    const timer = setTimeout(() => setPreattached(nextIndex(current, DEMOS.length)), NEXT_ATTACH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [current, playable, active]);

  useEffect(() => {
    videos.current.forEach((video, i) => {
      if (!video) return;
      const play = shouldPlay(i === current, { active, visible, playable: playable.has(i), reducedMotion });
      if (play) video.play().catch(() => undefined);
      else video.pause();
    });
  }, [current, active, visible, playable, reducedMotion]);

  const mark = (set: (fn: (s: ReadonlySet<number>) => ReadonlySet<number>) => void, i: number) =>
    set((s) => (s.has(i) ? s : new Set([...s, i])));

  return (
    <div className="camera-demo" data-current={DEMOS[current].id}>
      <SegmentedControl
        className="camera-demo-switch"
        label="运镜方式"
        size="sm"
        options={DEMOS.map((d) => ({ value: d.id, label: d.name }))}
        value={DEMOS[current].id}
        onChange={(id) => {
          setCurrent(DEMOS.findIndex((d) => d.id === id));
          setProgress(0);
        }}
      />
      <div className="camera-demo-stage" role="group" aria-label="高斯泼溅 · 运镜演示">
        {DEMOS.map((demo, i) => (
          <div key={demo.id} className="camera-demo-layer" data-demo={demo.id} data-shown={i === current || undefined}
            data-failed={failed.has(i) || undefined} aria-hidden={i !== current}>
            <img src={demo.poster} alt="" decoding="async" />
            <video
              ref={(el) => {
                videos.current[i] = el;
              }}
              src={attached.has(i) ? demo.video : undefined}
              preload={preloadHint(i, load)}
              muted
              loop
              playsInline
              onCanPlay={() => mark(setPlayable, i)}
              onError={() => attached.has(i) && mark(setFailed, i)}
              onTimeUpdate={(e) => i === current && setProgress(e.currentTarget.currentTime / (e.currentTarget.duration || 1))}
            />
          </div>
        ))}
        {failed.has(current) && <p className="camera-demo-notice" role="status">{NOTICE}</p>}
      </div>
      <div className="camera-demo-progress" aria-hidden="true">
        <span style={{ transform: `scaleX(${Math.min(1, progress)})` }} />
      </div>
    </div>
  );
}
