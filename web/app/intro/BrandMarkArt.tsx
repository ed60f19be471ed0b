// The brand mark as the intro draws it: the separate parts that fly in and
// are drawn, the assembled mark that replaces them, and the glint.
import type { CSSProperties } from 'react';
import { EDGES, FACES, HEXAGON, LINE_WIDTH, SQUARE_RADIUS } from '../../ui/brand-geometry';
import { MARK_BOX, SQUARES, SQUARE_SIZE, stretch } from './timeline';

/** Layout size of the mark in pixels, the size of the navigation bar's mark. */
export const MARK_SIZE = 27;

const LEFT_HALF = 'M37 12 17 24 17 47 37 59';
const RIGHT_HALF = 'M37 12 58 24 58 47 37 59';
const REDUCED_SQUARE_DELAYS = [200, 340, 480, 620];
/** When the hexagon, the top face and the side panel fade in. */
const FACE_DELAYS = [4523, 4793, 4793];

const vars = (values: Record<string, string | number>) => values as CSSProperties;
const toUnits = (px: number) => `${((px * MARK_BOX) / MARK_SIZE).toFixed(2)}px`;

function Squares({ flying }: { flying: boolean }) {
  return (
    <g className="intro-squares">
      {SQUARES.map((s, i) => (
        <rect
          key={i}
          className={flying ? 'intro-square' : 'intro-square-still'}
          x={s.x}
          y={s.y}
          width={SQUARE_SIZE}
          height={SQUARE_SIZE}
          rx={SQUARE_RADIUS}
          fill="currentColor"
          opacity={s.opacity}
          style={
            flying
              ? vars({ '--tx': toUnits(s.tx), '--ty': toUnits(s.ty), '--rot': `${s.rotation}deg`, '--sc': s.scale, '--delay': `${s.delay}ms` })
              : vars({ '--reduced-delay': `${REDUCED_SQUARE_DELAYS[i]}ms` })
          }
        />
      ))}
    </g>
  );
}

function Faces({ animated }: { animated: boolean }) {
  const delay = (ms: number) => (animated ? vars({ '--delay': `${ms}ms` }) : undefined);
  const cls = animated ? 'intro-face' : undefined;
  return (
    <g className="intro-faces" fill="currentColor">
      {FACES.map((f, i) => (
        <path key={f.d} className={cls} d={f.d} opacity={f.opacity} style={delay(FACE_DELAYS[i])} />
      ))}
    </g>
  );
}

export function BrandMarkArt() {
  return (
    <svg className="intro-mark" viewBox={`0 0 ${MARK_BOX} ${MARK_BOX}`} aria-hidden="true">
      <defs>
        <clipPath id="intro-mark-shape">
          {SQUARES.map((s, i) => (
            <rect key={i} x={s.x} y={s.y} width={SQUARE_SIZE} height={SQUARE_SIZE} rx={SQUARE_RADIUS} />
          ))}
          <path d={HEXAGON} />
        </clipPath>
        <linearGradient id="intro-glint-band" x1="0" x2="1" y1="0" y2="0.3">
          <stop offset="0.35" stopColor="#fff" stopOpacity="0" />
          <stop offset="0.5" stopColor="#fff" stopOpacity="0.85" />
          <stop offset="0.65" stopColor="#fff" stopOpacity="0" />
        </linearGradient>
      </defs>
      <g className="intro-parts">
        <Squares flying />
        <Faces animated />
        <path className="intro-outline" d={LEFT_HALF} pathLength={1} />
        <path className="intro-outline" d={RIGHT_HALF} pathLength={1} />
        {EDGES.map((d, i) => (
          <path key={d} className="intro-edge" d={d} pathLength={1} style={vars({ '--delay': `${4118 + stretch(90) * i}ms` })} />
        ))}
      </g>
      <g className="intro-assembled">
        <Squares flying={false} />
        <Faces animated={false} />
        <g className="intro-lines" fill="none" stroke="currentColor" strokeWidth={LINE_WIDTH} strokeLinejoin="round" strokeLinecap="round">
          <path d={HEXAGON} />
          {EDGES.map((d) => (
            <path key={d} d={d} />
          ))}
        </g>
      </g>
      <g className="intro-glint-group" clipPath="url(#intro-mark-shape)">
        <rect className="intro-glint" x={-32} y={0} width={128} height={MARK_BOX} fill="url(#intro-glint-band)" />
      </g>
    </svg>
  );
}
