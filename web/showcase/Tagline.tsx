// The quotation under the headline, written stroke by stroke in the scene's
// ink over a soft halo; its source fades in once written. Without stroke data
// the plain text is revealed from left to right instead. A new scene's
// quotation waits for the old one to fade out.
import { useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { taglineMs } from './landing-timing';
import { loadTaglines, strokeTimeline, writingEnds, type StrokeTiming, type TaglineData } from './tagline-data';
import type { ShowcaseScene } from './scenes';

interface Props {
  scene: ShowcaseScene;
  held: boolean;
  reducedMotion: boolean;
  onWritten: () => void;
}

const HOLD_LIMIT_MS = 2500;
/** The old quotation's fade-out before the next one replaces it (landing.css). */
export const TAGLINE_FADE_MS = 120;
/** After the intro has handed over (and the scene is in), the quotation waits a beat. */
const WRITE_DELAY_MS = 420;
const FALLBACK_FIRST_EXTRA_MS = 400;
let firstShowing = true;

function introPlaying(): boolean {
  return document.documentElement.getAttribute('data-intro') === 'play';
}

/** The scene's stroke data: undefined while the file loads, null when it has none. */
function useStrokeData(id: string): TaglineData | null | undefined {
  const [data, setData] = useState<TaglineData | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    loadTaglines().then((all) => live && setData(all.get(id) ?? null));
    return () => {
      live = false;
    };
  }, [id]);
  return data;
}

export function Tagline({ scene, held, reducedMotion, onWritten }: Props) {
  const data = useStrokeData(scene.id);
  const [writing, setWriting] = useState(reducedMotion);
  const [written, setWritten] = useState(reducedMotion);
  const [holdOver, setHoldOver] = useState(false);
  const first = useRef(false);
  const text = scene.quote.text.join(' ');
  const timeline = useMemo(
    () => (data && writing ? strokeTimeline(data.lang, data.strokes, first.current) : null),
    [data, writing],
  );
  const duration = timeline ? writingEnds(timeline) : taglineMs(scene.lang, text) + (first.current ? FALLBACK_FIRST_EXTRA_MS : 0);

  useEffect(() => {
    if (reducedMotion) return;
    const timer = setTimeout(() => setHoldOver(true), HOLD_LIMIT_MS);
    return () => clearTimeout(timer);
  }, [reducedMotion]);

  useEffect(() => {
    if (writing || data === undefined || (held && !holdOver)) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const begin = () => {
      if (introPlaying()) return false;
      timer = setTimeout(() => {
        first.current = firstShowing;
        firstShowing = false;
        setWriting(true);
      }, WRITE_DELAY_MS);
      return true;
    };
    const observer = new MutationObserver(() => begin() && observer.disconnect());
    if (!begin()) observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-intro'] });
    return () => {
      observer.disconnect();
      clearTimeout(timer);
    };
  }, [writing, data, held, holdOver]);

  useEffect(() => {
    if (!writing) return;
    if (written) {
      onWritten();
      return;
    }
    const timer = setTimeout(() => setWritten(true), duration);
    return () => clearTimeout(timer);
  }, [writing, written, duration, onWritten]);

  const style = {
    '--ink': scene.ink,
    '--halo': scene.halo,
    '--write-ms': `${duration}ms`,
  } as CSSProperties;
  return (
    <figure
      className="tagline"
      lang={scene.lang}
      style={style}
      data-drawn={data ? '' : undefined}
      data-writing={writing || undefined}
      data-written={written || undefined}
    >
      {data && <StrokeDrawing data={data} timeline={timeline} />}
      <blockquote>
        {scene.quote.text.map((line) => (
          <span key={line} className="tagline-line">
            {line}
          </span>
        ))}
      </blockquote>
      {scene.quote.source && <figcaption>{scene.quote.source}</figcaption>}
    </figure>
  );
}

const ignore = () => {};

/** The current scene's quotation; on a change the shown one fades out first. */
export function SceneTagline(props: Props) {
  const { scene, reducedMotion } = props;
  const [shown, setShown] = useState(scene);
  const current = reducedMotion ? scene : shown;
  const fading = current.id !== scene.id;
  useEffect(() => {
    if (reducedMotion || shown.id === scene.id) return;
    const timer = setTimeout(() => setShown(scene), TAGLINE_FADE_MS);
    return () => clearTimeout(timer);
  }, [scene, shown, reducedMotion]);
  return (
    <div className="tagline-swap" data-fading={fading || undefined}>
      {/* A quotation on its way out no longer speaks for the scene. */}
      <Tagline key={current.id} {...props} scene={current} onWritten={fading ? ignore : props.onWritten} />
    </div>
  );
}

/** Every stroke twice, a wide faint halo under the ink, each revealed on its own schedule. */
function StrokeDrawing({ data, timeline }: { data: TaglineData; timeline: StrokeTiming[] | null }) {
  const paths = data.strokes.map((s, i) => {
    const t = timeline?.[i];
    const style = t ? ({ '--delay': `${t.delay}ms`, '--stroke-ms': `${t.duration}ms` } as CSSProperties) : undefined;
    return <path key={i} d={s.d} pathLength={1} style={style} />;
  });
  const width = `calc(${(data.w + 16) / 100} * var(--hw-size, 44px))`;
  return (
    <svg className="tagline-strokes" viewBox={`-8 -8 ${data.w + 16} ${data.h + 16}`} style={{ width }} aria-hidden="true">
      <g className="tagline-halo" strokeWidth={3.6 * data.weight}>
        {paths}
      </g>
      <g className="tagline-ink" strokeWidth={data.weight}>
        {paths}
      </g>
    </svg>
  );
}
