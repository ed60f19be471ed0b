// The quotation under the headline, written in from left to right in the
// scene's ink with a soft halo; its source fades in once written.
import { useEffect, useState, type CSSProperties } from 'react';
import { taglineMs } from './landing-timing';
import type { ShowcaseScene } from './scenes';

interface Props {
  scene: ShowcaseScene;
  held: boolean;
  reducedMotion: boolean;
  onWritten: () => void;
}

const FIRST_EXTRA_MS = 400;
const HOLD_LIMIT_MS = 2500;
let firstShowing = true;

function introPlaying(): boolean {
  return document.documentElement.getAttribute('data-intro') === 'play';
}

export function Tagline({ scene, held, reducedMotion, onWritten }: Props) {
  const [writing, setWriting] = useState(reducedMotion);
  const [written, setWritten] = useState(reducedMotion);
  const [holdOver, setHoldOver] = useState(false);
  const text = scene.quote.text.join(' ');
  const duration = taglineMs(scene.lang, text);

  useEffect(() => {
    if (reducedMotion) return;
    const timer = setTimeout(() => setHoldOver(true), HOLD_LIMIT_MS);
    return () => clearTimeout(timer);
  }, [reducedMotion]);

  useEffect(() => {
    if (writing || (held && !holdOver)) return;
    const begin = () => {
      if (introPlaying()) return false;
      setWriting(true);
      return true;
    };
    if (begin()) return;
    const observer = new MutationObserver(() => begin() && observer.disconnect());
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-intro'] });
    return () => observer.disconnect();
  }, [writing, held, holdOver]);

  useEffect(() => {
    if (!writing) return;
    if (written) {
      onWritten();
      return;
    }
    const extra = firstShowing ? FIRST_EXTRA_MS : 0;
    firstShowing = false;
    const timer = setTimeout(() => setWritten(true), duration + extra);
    return () => clearTimeout(timer);
  }, [writing, written, duration, onWritten]);

  const style = {
    '--ink': scene.ink,
    '--halo': scene.halo,
    '--write-ms': `${duration}ms`,
  } as CSSProperties;
  return (
    <figure className="tagline" lang={scene.lang} style={style} data-writing={writing || undefined} data-written={written || undefined}>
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
