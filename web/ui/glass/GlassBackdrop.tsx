// The refracting (or frosted) backdrop layer of a glass element. It fills its
// positioned parent and sizes its displacement map to it.
import { Fragment, useEffect, useId, useRef, useState } from 'react';
import { refractionMap, type RefractionOptions } from './displacement';
import { supportsSvgBackdrop } from './support';

export interface GlassLook {
  blur: number;
  saturate: number;
  brightness: number;
  /** Channel scales of the displacement (chromatic dispersion); one value means none. */
  dispersion?: readonly [number, number, number];
}

export const BAR_LOOK: GlassLook = { blur: 2.5, saturate: 1.75, brightness: 1.04 };
export const LENS_LOOK: GlassLook = { blur: 0.3, saturate: 1.5, brightness: 1.06, dispersion: [0.985, 1, 1.015] };
const FROST = 'blur(18px) saturate(1.8)';

interface Props extends GlassLook {
  map: Omit<RefractionOptions, 'pixelRatio'>;
  className?: string;
}

function useElementSize(ref: React.RefObject<HTMLElement | null>): { width: number; height: number } {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const measure = () => setSize({ width: el.offsetWidth, height: el.offsetHeight });
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    measure();
    return () => observer.disconnect();
  }, [ref]);
  return size;
}

const CHANNELS = [
  '1 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 1 0',
  '0 0 0 0 0  0 1 0 0 0  0 0 0 0 0  0 0 0 1 0',
  '0 0 0 0 0  0 0 0 0 0  0 0 1 0 0  0 0 0 1 0',
];

function DisplacementFilter({ id, url, scale, width, height, dispersion }: {
  id: string;
  url: string;
  scale: number;
  width: number;
  height: number;
  dispersion?: readonly [number, number, number];
}) {
  const region = { x: 0, y: 0, width, height, filterUnits: 'userSpaceOnUse' as const, primitiveUnits: 'userSpaceOnUse' as const };
  const displace = (s: number, result: string) => (
    <feDisplacementMap in="SourceGraphic" in2="map" scale={s} xChannelSelector="R" yChannelSelector="G" result={result} />
  );
  return (
    // primitives must be direct children of <filter>
    <svg className="lg-filter-defs" width="0" height="0" aria-hidden="true" focusable="false">
      <filter id={id} {...region} colorInterpolationFilters="sRGB">
        <feImage href={url} x={0} y={0} width={width} height={height} preserveAspectRatio="none" result="map" />
        {dispersion ? (
          <>
            {dispersion.map((k, i) => (
              <Fragment key={i}>
                {displace(scale * k, `d${i}`)}
                <feColorMatrix in={`d${i}`} type="matrix" values={CHANNELS[i]} result={`c${i}`} />
              </Fragment>
            ))}
            <feBlend in="c0" in2="c1" mode="screen" result="rg" />
            <feBlend in="rg" in2="c2" mode="screen" />
          </>
        ) : (
          displace(scale, 'out')
        )}
      </filter>
    </svg>
  );
}

export function GlassBackdrop({ map, blur, saturate, brightness, dispersion, className }: Props) {
  const ref = useRef<HTMLDivElement>(null);
  const { width, height } = useElementSize(ref);
  const filterId = `lg-${useId().replace(/[^a-zA-Z0-9_-]/g, '')}`;
  const refract = supportsSvgBackdrop();
  const pixelRatio = typeof window === 'undefined' ? 1 : window.devicePixelRatio || 1;
  const refraction = refract ? refractionMap(width, height, { ...map, pixelRatio }) : null;
  const look = `blur(${blur}px) saturate(${saturate}) brightness(${brightness})`;
  const backdrop = refraction ? `url(#${filterId}) ${look}` : FROST;
  return (
    <div
      ref={ref}
      className={`lg-backdrop ${className ?? ''}`}
      data-glass={refract ? 'refract' : 'frost'}
      style={{ backdropFilter: backdrop, WebkitBackdropFilter: backdrop }}
      aria-hidden="true"
    >
      {refraction && (
        <DisplacementFilter id={filterId} url={refraction.url} scale={refraction.scale} width={width} height={height} dispersion={dispersion} />
      )}
    </div>
  );
}
