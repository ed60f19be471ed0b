// The headline in the scene's language, drawn as tinted glass over the scene:
// a layer shaped like the glyphs bends, blurs and brightens what lies behind
// it. Where the browser takes an SVG filter as a backdrop filter (Chromium),
// the glyphs' edges refract the scene through a normal map of the text;
// elsewhere the glass is frosted only. A text change fades out and springs in.
import { useEffect, useId, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { renderGlassMaps, mapBlur, type TitleLine } from './glass-normal-map';
import { TitleSwap, type GlassLook } from './glass-title-motion';
import { isSoftwareGpu, richExperienceAllowed } from '../shared/tiers';
import { dim } from './landing-timing';
import type { ShowcaseScene } from './scenes';

interface Props {
  scene: ShowcaseScene;
  /** The lighter single-channel refraction, while the view moves or the landing leaves. */
  light: boolean;
  reducedMotion: boolean;
}

interface Maps {
  normal: string;
  mask: string;
  width: number;
  height: number;
  fontSize: number;
  pixelRatio: number;
}

/**
 * Chromium with a real GPU: the refraction is a filter pass over the backdrop
 * on every composite, which a CPU renderer cannot afford next to the live scene.
 */
function refractionSupported(): boolean {
  const brands = (navigator as Navigator & { userAgentData?: { brands?: { brand: string }[] } }).userAgentData?.brands;
  const chromium = !!brands?.some((b) => b.brand === 'Chromium') && CSS.supports('backdrop-filter', 'url(#a)');
  return chromium && richExperienceAllowed() && !isSoftwareGpu();
}

function applyLook(el: HTMLElement | null, look: GlassLook | null): void {
  if (!el) return;
  el.style.opacity = look ? String(look.opacity) : '';
  el.style.filter = look && look.blur > 0.01 ? `blur(${look.blur}px)` : '';
  el.style.transform = look ? `scale(${look.scale})` : '';
}

/** The headline's lines as the canvas should draw them, measured from the page. */
function measureLines(title: HTMLElement): { lines: TitleLine[]; font: string; fontSize: number } | null {
  const box = title.getBoundingClientRect();
  const spans = [...title.querySelectorAll<HTMLElement>('.gt-line')];
  if (spans.length === 0 || box.width === 0) return null;
  const style = getComputedStyle(spans[0]);
  const lines = spans.map((span) => {
    const r = span.getBoundingClientRect();
    return { text: span.textContent ?? '', x: r.left - box.left, y: r.top - box.top + r.height / 2 };
  });
  return { lines, font: style.font, fontSize: parseFloat(style.fontSize) };
}

function useGlassMaps(title: React.RefObject<HTMLElement | null>, key: string): Maps | null {
  const [maps, setMaps] = useState<Maps | null>(null);
  useLayoutEffect(() => {
    let live = true;
    const build = () => {
      const el = title.current;
      const measured = el && measureLines(el);
      if (!el || !measured) return;
      const pixelRatio = Math.min(2, window.devicePixelRatio || 1);
      const { width, height } = el.getBoundingClientRect();
      const rendered = renderGlassMaps({ width, height, pixelRatio, ...measured });
      if (live && rendered) setMaps({ ...rendered, width, height, fontSize: measured.fontSize, pixelRatio });
    };
    setMaps(null);
    document.fonts.ready.then(() => live && build());
    window.addEventListener('resize', build);
    return () => {
      live = false;
      window.removeEventListener('resize', build);
    };
  }, [title, key]);
  return maps;
}

export function GlassTitle({ scene, light, reducedMotion }: Props) {
  const ref = useRef<HTMLHeadingElement>(null);
  const [shown, setShown] = useState(scene);
  const [swapping, setSwapping] = useState(false);
  const [refracts] = useState(refractionSupported);
  const maps = useGlassMaps(ref, shown.id);
  const filterId = `gt-refract-${useId().replace(/[^a-zA-Z0-9]/g, '')}`;

  const shownId = useRef(scene.id);
  useEffect(() => {
    if (scene.id === shownId.current) return;
    shownId.current = scene.id;
    if (reducedMotion) {
      setShown(scene);
      return;
    }
    setSwapping(true);
    const swap = new TitleSwap();
    const start = performance.now();
    let raf = requestAnimationFrame(function frame(now) {
      const step = swap.step(now - start);
      applyLook(ref.current, step.look);
      if (step.swapNow) setShown(scene);
      if (step.done) {
        applyLook(ref.current, null);
        setSwapping(false);
        return;
      }
      raf = requestAnimationFrame(frame);
    });
    return () => {
      cancelAnimationFrame(raf);
      applyLook(ref.current, null);
    };
  }, [scene, reducedMotion]);

  const brightness = 1.4 - 0.55 * dim(shown.luma);
  const frosted = `saturate(${refracts ? 1.55 : 1.6}) brightness(${brightness})`;
  const refracting = refracts && maps && !swapping;
  const glassStyle = maps
    ? ({
        backdropFilter: refracting ? `url(#${filterId})` : `blur(6px) ${frosted}`,
        maskImage: `url(${maps.mask})`,
        WebkitMaskImage: `url(${maps.mask})`,
      } as CSSProperties)
    : undefined;

  return (
    <h1 ref={ref} className="gt" lang={shown.lang} data-light={light || undefined} data-swapping={swapping || undefined}>
      {refracting && <RefractionFilter id={filterId} maps={maps} light={light} brightness={brightness} />}
      {glassStyle && <span className="gt-glass" aria-hidden="true" style={glassStyle} data-refracting={refracting || undefined} />}
      {shown.lines.map((line) => (
        <span key={line} className="gt-line">
          {line}
        </span>
      ))}
    </h1>
  );
}

const CHANNEL = {
  R: '1 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 1 0',
  G: '0 0 0 0 0  0 1 0 0 0  0 0 0 0 0  0 0 0 1 0',
  B: '0 0 0 0 0  0 0 0 0 0  0 0 1 0 0  0 0 0 1 0',
};

/**
 * Displaces the backdrop along the normal map, each colour channel a little
 * further than the last (dispersion), then softens, saturates and brightens it.
 * In light mode one displacement serves all channels.
 */
function RefractionFilter({ id, maps, light, brightness }: { id: string; maps: Maps; light: boolean; brightness: number }) {
  const strength = -Math.round(0.9 * maps.fontSize);
  const soften = (0.28 * mapBlur(maps.fontSize, maps.pixelRatio)) / maps.pixelRatio;
  const displace = (factor: number, result: string) => (
    <feDisplacementMap in="SourceGraphic" in2="map" scale={strength * factor} xChannelSelector="R" yChannelSelector="G" result={result} />
  );
  return (
    <svg className="gt-filter" width="0" height="0" aria-hidden="true">
      <filter id={id} x="0" y="0" width={maps.width} height={maps.height} filterUnits="userSpaceOnUse" colorInterpolationFilters="sRGB">
        <feImage href={maps.normal} x="0" y="0" width={maps.width} height={maps.height} preserveAspectRatio="none" result="map" />
        {light ? (
          displace(1.035, 'bent')
        ) : (
          <>
            {displace(1, 'dr')}
            {displace(1.035, 'dg')}
            {displace(1.07, 'db')}
            <feColorMatrix in="dr" type="matrix" values={CHANNEL.R} result="r" />
            <feColorMatrix in="dg" type="matrix" values={CHANNEL.G} result="g" />
            <feColorMatrix in="db" type="matrix" values={CHANNEL.B} result="b" />
            <feBlend in="r" in2="g" mode="screen" result="rg" />
            <feBlend in="rg" in2="b" mode="screen" result="bent" />
          </>
        )}
        <feGaussianBlur in="bent" stdDeviation={soften} />
        <feColorMatrix type="saturate" values="1.55" />
        <feComponentTransfer>
          <feFuncR type="linear" slope={brightness} />
          <feFuncG type="linear" slope={brightness} />
          <feFuncB type="linear" slope={brightness} />
        </feComponentTransfer>
      </filter>
    </svg>
  );
}
