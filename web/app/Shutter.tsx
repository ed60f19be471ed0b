// Five bands that sweep across while the landing and the workspace trade places.
import type { ShowcaseMotion } from '../shared/page-store';

const BANDS = [0, 20, 40, 60, 80];

export function Shutter({ motion }: { motion: Exclude<ShowcaseMotion, null> }) {
  return (
    <div className="shutter" data-direction={motion} aria-hidden="true">
      {BANDS.map((top, i) => (
        <span key={top} className="shutter-band" style={{ top: `${top}%`, animationDelay: `${i * 36}ms` }} />
      ))}
    </div>
  );
}
