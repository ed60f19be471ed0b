// A container with the tab bar's glass layers and a pointer highlight.
import type { HTMLAttributes, PointerEvent } from 'react';
import { GlassBackdrop, BAR_LOOK } from './glass/GlassBackdrop';
import { publishPointer } from './motion';
import './glass.css';

interface Props extends HTMLAttributes<HTMLDivElement> {
  radius?: number;
}

export function GlassSurface({ radius, className, children, onPointerMove, ...rest }: Props) {
  const track = (e: PointerEvent<HTMLDivElement>) => {
    publishPointer(e.currentTarget, e);
    onPointerMove?.(e);
  };
  return (
    <div {...rest} className={`lg-surface lg-glass ${className ?? ''}`} onPointerMove={track}>
      <GlassBackdrop map={{ kind: 'bar', radius }} {...BAR_LOOK} />
      {children}
    </div>
  );
}
