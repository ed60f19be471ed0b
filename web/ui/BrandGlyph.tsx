// The assembled brand mark, drawn in the current text colour.
import { EDGES, FACES, HEXAGON, LINE_WIDTH, MARK_BOX, MARK_SQUARES, SQUARE_RADIUS, SQUARE_SIZE } from './brand-geometry';

export function BrandGlyph({ className }: { className?: string }) {
  return (
    <svg className={className} viewBox={`0 0 ${MARK_BOX} ${MARK_BOX}`} aria-hidden="true">
      <g fill="currentColor">
        {MARK_SQUARES.map((s, i) => (
          <rect key={i} x={s.x} y={s.y} width={SQUARE_SIZE} height={SQUARE_SIZE} rx={SQUARE_RADIUS} opacity={s.opacity} />
        ))}
        {FACES.map((f) => (
          <path key={f.d} d={f.d} opacity={f.opacity} />
        ))}
      </g>
      <g fill="none" stroke="currentColor" strokeWidth={LINE_WIDTH} strokeLinejoin="round" strokeLinecap="round">
        <path d={HEXAGON} />
        {EDGES.map((d) => (
          <path key={d} d={d} />
        ))}
      </g>
    </svg>
  );
}
