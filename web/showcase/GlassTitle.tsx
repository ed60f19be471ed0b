// The headline in the scene's language, drawn as tinted glass over the scene:
// a layer shaped like the glyphs bends, blurs and brightens what lies behind
// it, under a soft shadow, two lit bevels and a glossy rim. Where the browser
// takes an SVG filter as a backdrop filter (Chromium with a GPU), the glyphs'
// edges refract the scene through a normal map of the text; elsewhere the
// glass is frosted only. A text change fades out and springs in; the tint and
// the lights spring to the scene and the pointer.
import { useEffect, useId, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { renderGlyphMask, renderNormalMap, type NormalMapRequest, type TitleLine } from './glass-normal-map';
import { BevelFilters, RefractionFilter, refractionSoften, type FilterIds } from './glass-filters';
import { TitleSwap, type GlassLook } from './glass-title-motion';
import { useGlassLighting } from './use-glass-lighting';
import { isSoftwareGpu, richExperienceAllowed } from '../shared/tiers';
import { supportsSvgBackdrop } from '../ui/glass/support';
import { dim } from './landing-timing';
import type { ShowcaseScene } from './scenes';

interface Props {
  scene: ShowcaseScene;
  /** The lighter single-channel refraction, while the view moves or the landing leaves. */
  light: boolean;
  reducedMotion: boolean;
}

interface Glyphs {
  mask: string;
  width: number;
  height: number;
  fontSize: number;
  pixelRatio: number;
  /** The refraction's normal map, once drawn (refracting browsers only). */
  normal: string | null;
}

/**
 * Chromium with a real GPU: the refraction is a filter pass over the backdrop
 * on every composite, which a CPU renderer cannot afford next to the live scene.
 */
const refractionSupported = () => supportsSvgBackdrop() && richExperienceAllowed() && !isSoftwareGpu();

/** The text change's look, on every layer alike (opacity and blur) and on the whole (scale). */
function applyLook(el: HTMLElement | null, look: GlassLook | null): void {
  if (!el) return;
  el.style.transform = look ? `scale(${look.scale})` : '';
  if (look) {
    el.style.setProperty('--gt-fade', String(look.opacity));
    el.style.setProperty('--gt-fade-blur', `${look.blur}px`);
  } else {
    el.style.removeProperty('--gt-fade');
    el.style.removeProperty('--gt-fade-blur');
  }
}

interface Measured {
  lines: TitleLine[];
  font: string;
  fontSize: number;
  width: number;
  height: number;
}

/**
 * The headline's lines as the canvas should draw them, measured from the page
 * in the headline's own pixels (its swap or entrance may be scaling it).
 */
function measureLines(title: HTMLElement): Measured | null {
  const box = title.getBoundingClientRect();
  const spans = [...title.querySelectorAll<HTMLElement>('.gt-rim .gt-line')];
  if (spans.length === 0 || box.width === 0 || title.offsetWidth === 0) return null;
  const scale = box.width / title.offsetWidth;
  const style = getComputedStyle(spans[0]);
  const lines = spans.map((span) => {
    const r = span.getBoundingClientRect();
    return { text: span.textContent ?? '', x: (r.left - box.left) / scale, y: (r.top - box.top + r.height / 2) / scale };
  });
  return { lines, font: style.font, fontSize: parseFloat(style.fontSize), width: box.width / scale, height: box.height / scale };
}

/** The glyph mask at once, then the normal map when the glass refracts. */
function useGlyphs(title: React.RefObject<HTMLElement | null>, key: string, refracts: boolean): Glyphs | null {
  const [glyphs, setGlyphs] = useState<Glyphs | null>(null);
  useLayoutEffect(() => {
    let live = true;
    let later: ReturnType<typeof setTimeout> | undefined;
    const build = () => {
      const el = title.current;
      const measured = el && measureLines(el);
      if (!live || !el || !measured) return;
      const pixelRatio = Math.min(2, window.devicePixelRatio || 1);
      const request: NormalMapRequest = { pixelRatio, lang: el.lang, ...measured };
      const mask = renderGlyphMask(request);
      if (!mask) return;
      const shape = { mask, width: measured.width, height: measured.height, fontSize: measured.fontSize, pixelRatio };
      setGlyphs({ ...shape, normal: null });
      if (!refracts) return;
      // The mask shows first; the map's blur and slopes take a while longer.
      clearTimeout(later);
      later = setTimeout(() => {
        const normal = live ? renderNormalMap(request) : null;
        if (normal) setGlyphs({ ...shape, normal });
      });
    };
    setGlyphs(null);
    document.fonts.ready.then(build);
    window.addEventListener('resize', build);
    return () => {
      live = false;
      clearTimeout(later);
      window.removeEventListener('resize', build);
    };
  }, [title, key, refracts]);
  return glyphs;
}

function useFilterIds(): FilterIds {
  const base = `gt-${useId().replace(/[^a-zA-Z0-9]/g, '')}`;
  return { shadow: `${base}-shadow`, highlight: `${base}-highlight`, shading: `${base}-shading`, refract: `${base}-refract` };
}

/** Runs the fade-out, pause and spring-in of a text change; swaps the shown scene midway. */
function useTitleSwap(ref: React.RefObject<HTMLElement | null>, scene: ShowcaseScene, reducedMotion: boolean) {
  const [shown, setShown] = useState(scene);
  const [swapping, setSwapping] = useState(false);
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
  }, [ref, scene, reducedMotion]);
  return { shown, swapping };
}

export function GlassTitle({ scene, light, reducedMotion }: Props) {
  const ref = useRef<HTMLHeadingElement>(null);
  const { shown, swapping } = useTitleSwap(ref, scene, reducedMotion);
  const [refracts] = useState(refractionSupported);
  const glyphs = useGlyphs(ref, shown.id, refracts);
  const ids = useFilterIds();
  useGlassLighting(ref, scene.tint, reducedMotion);

  const lines = shown.lines.map((line) => (
    <span key={line} className="gt-line">
      {line}
    </span>
  ));
  const layer = (name: string, filter: string): ReactNode => (
    <span className={`gt-layer gt-${name}`} aria-hidden="true" style={{ filter: `url(#${filter})${swapping ? ' blur(var(--gt-fade-blur))' : ''}` }}>
      {lines}
    </span>
  );

  return (
    <h1 ref={ref} className="gt" lang={shown.lang} data-light={light || undefined} data-swapping={swapping || undefined} data-glass={glyphs ? '' : undefined}>
      {glyphs && (
        <>
          <svg className="gt-filter" width="0" height="0" aria-hidden="true">
            <BevelFilters ids={ids} fontSize={glyphs.fontSize} />
            {refracts && glyphs.normal && <RefractionFilter id={ids.refract} map={{ ...glyphs, normal: glyphs.normal }} light={light} brightness={brightness(shown)} />}
          </svg>
          {layer('shadow', ids.shadow)}
          <GlassFill glyphs={glyphs} refracts={refracts} refracting={refracts && !!glyphs.normal && !swapping} filterId={ids.refract} scene={shown} />
          {layer('highlight', ids.highlight)}
          {layer('shading', ids.shading)}
        </>
      )}
      <span className="gt-rim">{lines}</span>
    </h1>
  );
}

const brightness = (scene: ShowcaseScene) => 1.4 - 0.55 * dim(scene.luma);

/**
 * The glass itself: the scene behind the glyphs, refracted or frosted, under
 * the tint. A text change fades the frost's blur in with the glyphs' own.
 */
function GlassFill(props: { glyphs: Glyphs; refracts: boolean; refracting: boolean; filterId: string; scene: ShowcaseScene }) {
  const { glyphs, refracts, refracting } = props;
  const soften = refracts ? refractionSoften(glyphs.fontSize, glyphs.pixelRatio) : 6;
  const frosted = `blur(calc(${soften.toFixed(2)}px + var(--gt-fade-blur, 0px))) saturate(${refracts ? 1.55 : 1.6}) brightness(${brightness(props.scene)})`;
  const style = {
    backdropFilter: refracting ? `url(#${props.filterId})` : frosted,
    WebkitBackdropFilter: refracting ? undefined : frosted,
    maskImage: `url(${glyphs.mask})`,
    WebkitMaskImage: `url(${glyphs.mask})`,
  } as CSSProperties;
  return <span className="gt-glass" aria-hidden="true" style={style} data-refracting={refracting || undefined} />;
}
