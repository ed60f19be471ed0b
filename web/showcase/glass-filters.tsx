// The SVG filters that make the headline's glyphs read as glass: a soft
// shadow outside them, a highlight bevel and a shading bevel lit by the key
// and counter lights, and (Chromium with a GPU) the refraction of the scene
// through the glyphs' normal map. Light angles start at rest; the headline's
// lighting moves them, and the light colours come from its CSS variables.
import { mapBlur } from './glass-normal-map';
import { KEY_AZIMUTH, KEY_ELEVATION } from './glass-lighting';

export interface FilterIds {
  shadow: string;
  highlight: string;
  shading: string;
  refract: string;
}

/** The glyph layers' filter parameters for a font size in CSS pixels. */
export function bevelShape(fontSize: number) {
  return {
    shadowOffset: Math.max(3, 0.07 * fontSize),
    shadowBlur: Math.max(4, 0.11 * fontSize),
    /** The glyph height is their alpha blurred by this much. */
    bevel: Math.max(1.5, 0.035 * fontSize),
    rim: Math.max(1, 0.018 * fontSize),
  };
}

const SURFACE = 6;
/** Strong enough that the flat face under the key light keeps most of its light. */
const SHADING_LIGHT = 1.8;
// Filter regions in the layer's box: room for the shadow below and the blurs around.
const REGION = { x: '-5%', y: '-10%', width: '110%', height: '130%' };

const KeyLight = () => <feDistantLight data-light="key" azimuth={KEY_AZIMUTH} elevation={KEY_ELEVATION} />;
const CounterLight = () => <feDistantLight data-light="counter" azimuth={KEY_AZIMUTH + 180} elevation={KEY_ELEVATION} />;

export function BevelFilters({ ids, fontSize }: { ids: FilterIds; fontSize: number }) {
  const s = bevelShape(fontSize);
  return (
    <>
      <filter id={ids.shadow} {...REGION} colorInterpolationFilters="sRGB">
        <feOffset in="SourceAlpha" dy={s.shadowOffset} />
        <feGaussianBlur stdDeviation={s.shadowBlur / 2} />
        <feComposite in2="SourceAlpha" operator="out" />
        <feColorMatrix type="matrix" values="0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 0.22 0" />
      </filter>
      <filter id={ids.highlight} {...REGION} colorInterpolationFilters="sRGB">
        <feGaussianBlur in="SourceAlpha" stdDeviation={s.bevel} result="height" />
        <feSpecularLighting in="height" className="gt-key-light" surfaceScale={SURFACE} specularConstant={0.9} specularExponent={22} result="spec">
          <KeyLight />
        </feSpecularLighting>
        <feComposite in="spec" in2="SourceAlpha" operator="in" result="gloss" />
        <feMorphology in="SourceAlpha" operator="erode" radius={s.rim} result="inner" />
        <feComposite in="SourceAlpha" in2="inner" operator="out" result="band" />
        <feDiffuseLighting in="height" className="gt-key-light" surfaceScale={SURFACE} diffuseConstant={0.55} result="keyLit">
          <KeyLight />
        </feDiffuseLighting>
        <feDiffuseLighting in="height" className="gt-counter-light" surfaceScale={SURFACE} diffuseConstant={0.4} result="counterLit">
          <CounterLight />
        </feDiffuseLighting>
        <feBlend in="keyLit" in2="counterLit" mode="screen" result="rimLit" />
        <feComposite in="rimLit" in2="band" operator="in" result="rim" />
        <feBlend in="gloss" in2="rim" mode="screen" />
      </filter>
      <filter id={ids.shading} {...REGION} colorInterpolationFilters="sRGB">
        <feGaussianBlur in="SourceAlpha" stdDeviation={s.bevel} result="height" />
        <feDiffuseLighting in="height" surfaceScale={SURFACE} diffuseConstant={SHADING_LIGHT} lightingColor="#fff">
          <KeyLight />
        </feDiffuseLighting>
        <feComponentTransfer>
          <feFuncR type="linear" slope={0.5} intercept={0.5} />
          <feFuncG type="linear" slope={0.5} intercept={0.5} />
          <feFuncB type="linear" slope={0.5} intercept={0.5} />
        </feComponentTransfer>
        <feComposite in2="SourceAlpha" operator="in" />
      </filter>
    </>
  );
}

const CHANNEL = {
  R: '1 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 1 0',
  G: '0 0 0 0 0  0 1 0 0 0  0 0 0 0 0  0 0 0 1 0',
  B: '0 0 0 0 0  0 0 0 0 0  0 0 1 0 0  0 0 0 1 0',
};

export interface RefractionMap {
  normal: string;
  width: number;
  height: number;
  fontSize: number;
  pixelRatio: number;
}

/** The backdrop's softening after refraction, CSS pixels. */
export const refractionSoften = (fontSize: number, pixelRatio: number) => (0.28 * mapBlur(fontSize, pixelRatio)) / pixelRatio;

/**
 * Displaces the backdrop along the normal map, each colour channel a little
 * further than the last (dispersion), then softens, saturates and brightens it.
 * In light mode one displacement serves all channels.
 */
export function RefractionFilter({ id, map, light, brightness }: { id: string; map: RefractionMap; light: boolean; brightness: number }) {
  const strength = -Math.round(0.9 * map.fontSize);
  const displace = (factor: number, result: string) => (
    <feDisplacementMap in="SourceGraphic" in2="map" scale={strength * factor} xChannelSelector="R" yChannelSelector="G" result={result} />
  );
  return (
    <filter id={id} x="0" y="0" width={map.width} height={map.height} filterUnits="userSpaceOnUse" colorInterpolationFilters="sRGB">
      <feImage href={map.normal} x="0" y="0" width={map.width} height={map.height} preserveAspectRatio="none" result="map" />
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
      <feGaussianBlur in="bent" stdDeviation={refractionSoften(map.fontSize, map.pixelRatio)} />
      <feColorMatrix type="saturate" values="1.55" />
      <feComponentTransfer>
        <feFuncR type="linear" slope={brightness} />
        <feFuncG type="linear" slope={brightness} />
        <feFuncB type="linear" slope={brightness} />
      </feComponentTransfer>
    </filter>
  );
}
