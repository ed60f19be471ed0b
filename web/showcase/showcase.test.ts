// The landing's pure rules: which splat file a device loads, the camera maths,
// the scene list's shape, the quotations' stroke data and timeline, and the
// glass headline's text change, normal map, tint and lights.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { cameraTarget, dragTarget, easeOffset, fieldOfView, photoExtent, resolutionLadder } from './camera';
import { dwellMs } from './landing-timing';
import { sceneFile, type DeviceFacts } from './scene-file';
import { sobelNormalMap } from './glass-normal-map';
import { FADE_OUT_MS, SWAP_PAUSE_MS, TitleSwap, lookAt } from './glass-title-motion';
import { GlassLighting, lightTarget } from './glass-lighting';
import { parseTaglines, strokeTimeline, writingEnds } from './tagline-data';
import { DWELL_MS, SCENES } from './scenes';

const victoria = SCENES[0];
const device = (over: Partial<DeviceFacts>): DeviceFacts => ({ liveAllowed: true, tier: 'high', desktop: false, memory: 8, ...over });

describe('sceneFile', () => {
  it.each([
    ['a capable browser', {}, false],
    ['no live scenes allowed', { liveAllowed: false }, true],
    ['the low tier', { tier: 'low' }, true],
    ['a 4 GB phone', { memory: 4 }, true],
    ['an unreported memory (8 GB assumed)', { memory: undefined }, false],
    ['the desktop client whatever its memory', { desktop: true, memory: 2 }, false],
  ] as const)('%s', (_name, over, low) => {
    const file = sceneFile(victoria, device(over));
    expect(file.low).toBe(low);
    expect(file.path).toBe(`/scene/victoria${low ? '-lo' : ''}.ksplat?v=victoria-1`);
  });
});

describe('camera', () => {
  it('clamps the target to the reach and ignores hover and depth with reduced motion', () => {
    const t = cameraTarget({ x: 1, y: 1 }, { x: -1, y: 1 }, 1, 2, false);
    expect(t.x).toBeCloseTo(0.68 * 2);
    expect(t.y).toBeCloseTo(0.345 * 2 * 1, 5);
    expect(t.z).toBeCloseTo(1);
    const calm = cameraTarget({ x: 0.5, y: 0 }, { x: 1, y: 1 }, 1, 2, true);
    expect(calm).toEqual({ x: 0.58, y: 0, z: 0 });
  });

  it('eases towards the target and rests once there', () => {
    const f = { x: 0, y: 0, z: 0 };
    expect(easeOffset(f, { x: 1, y: 0, z: 0 })).toBe(true);
    expect(f.x).toBeCloseTo(0.065);
    const still = { x: 1, y: 0, z: 0 };
    expect(easeOffset(still, { x: 1 + 1e-5, y: 0, z: 0 })).toBe(false);
  });

  it('narrows the view as the camera leaves the centre and fits wide and tall windows', () => {
    const extent = photoExtent(victoria, 16 / 10);
    expect(extent).toBeCloseTo(victoria.h / (2 * victoria.fy));
    expect(photoExtent(victoria, 3)).toBeLessThan(extent);
    const centre = fieldOfView({ x: 0, y: 0, z: 0 }, 1, extent);
    const edge = fieldOfView({ x: 0.68, y: 0, z: 0 }, 1, extent);
    expect(centre).toBeCloseTo((2 * Math.atan(extent * 0.95) * 180) / Math.PI);
    expect(edge).toBeLessThan(centre);
  });

  it('drags by mouse in both axes and by touch only sideways', () => {
    expect(dragTarget({ x: 0, y: 0 }, -100, 100, 300, 240, false)).toEqual({ x: 1, y: 1 });
    expect(dragTarget({ x: 0, y: 0.2 }, 50, 100, 300, 240, true)).toEqual({ x: -0.5, y: 0.2 });
  });

  it('steps the resolution from the top ratio to the start ratio', () => {
    expect(resolutionLadder(2, 1)).toEqual([2, 1.5, 1]);
    expect(resolutionLadder(1.005, 1)).toEqual([1]);
  });
});

describe('scenes', () => {
  it('lists nine scenes with their files and quotations, a 16 s dwell unless asked otherwise', () => {
    expect(SCENES).toHaveLength(9);
    expect(new Set(SCENES.map((s) => s.id)).size).toBe(9);
    for (const s of SCENES) {
      expect(s.version.startsWith(`${s.id}-`)).toBe(true);
      expect(s.lines).toHaveLength(2);
      expect(s.quote.text.length).toBeGreaterThan(0);
      expect(s.alt.length).toBeGreaterThan(10);
    }
    expect(dwellMs('')).toBe(DWELL_MS);
    expect(dwellMs('?dwell=2500')).toBe(2500);
    expect(dwellMs('?dwell=-3')).toBe(DWELL_MS);
  });
});

describe('tagline strokes', () => {
  const stroke = (len: number, gap: 'stroke' | 'word' = 'stroke') => ({ d: 'M0 0L1.5 -2', len, gap });
  const record = (over: object = {}) => ({ lang: 'fr', text: 'Un', source: '', w: 10, h: 8, weight: 4.42, strokes: [stroke(3)], ...over });

  it.each([
    ['a well-formed record', record(), true],
    ['a curve in a path', record({ strokes: [{ ...stroke(3), d: 'M0 0C1 1 2 2 3 3' }] }), false],
    ['a path that does not start with a move', record({ strokes: [{ ...stroke(3), d: 'L1 1' }] }), false],
    ['an unknown pause', record({ strokes: [{ ...stroke(3), gap: 'line' }] }), false],
    ['no strokes', record({ strokes: [] }), false],
    ['a zero width', record({ w: 0 }), false],
  ])('%s', (_name, r, kept) => {
    expect(parseTaglines({ taglines: { seine: r } }).has('seine')).toBe(kept);
  });

  it('times strokes by length and script, pauses longer before words, and writes in at most 3.4 s', () => {
    const latin = strokeTimeline('fr', [stroke(125, 'word'), stroke(10), stroke(50, 'word')], false);
    expect(latin).toEqual([
      { delay: 0, duration: 100 },
      { delay: 130, duration: 55 },
      { delay: 285, duration: 55 },
    ]);
    const cjk = strokeTimeline('ja', [stroke(90, 'word'), stroke(9), stroke(9, 'word')], true);
    expect(cjk.map((t) => t.delay)).toEqual([400, 400 + 100 + 26, 400 + 100 + 26 + 80 + 70]);
    const long = strokeTimeline('zh-Hant', Array.from({ length: 100 }, () => stroke(90)), false);
    expect(writingEnds(long)).toBeCloseTo(3400);
    expect(writingEnds(strokeTimeline('en', Array.from({ length: 100 }, () => stroke(90)), true))).toBeCloseTo(3800);
  });

  it('the build wrote every quotation of the scene list as well-formed strokes', () => {
    const file = path.resolve(process.env.BUILD ?? 'build', 'scenes', 'test', 'taglines.json');
    const taglines = parseTaglines(JSON.parse(readFileSync(file, 'utf8')));
    for (const s of SCENES) {
      const t = taglines.get(s.id);
      expect(t?.text, s.id).toBe(s.quote.text.join('\n'));
      expect(t?.lang).toBe(s.lang);
      for (const { d } of t?.strokes ?? []) {
        const xy = [...d.matchAll(/-?\d+(\.\d+)?/g)].map((m) => Number(m[0]));
        expect(Math.min(...xy)).toBeGreaterThanOrEqual(0);
        expect(Math.max(...xy.filter((_, i) => i % 2 === 0))).toBeLessThanOrEqual(t!.w);
        expect(Math.max(...xy.filter((_, i) => i % 2 === 1))).toBeLessThanOrEqual(t!.h);
      }
    }
  });
});

describe('glass headline', () => {
  it('fades the old text out quadratically, pauses, swaps once and springs the new text in', () => {
    const swap = new TitleSwap();
    expect(swap.step(0).look).toEqual(lookAt(1));
    expect(swap.step(60).look.opacity).toBeCloseTo(0.75);
    expect(swap.step(150)).toEqual({ look: lookAt(0), swapNow: false, done: false });
    const swaps: boolean[] = [];
    let step = swap.step(FADE_OUT_MS + SWAP_PAUSE_MS);
    swaps.push(step.swapNow);
    for (let t = 200; !step.done && t < 5000; t += 16) {
      step = swap.step(t);
      swaps.push(step.swapNow);
    }
    expect(swaps.filter(Boolean)).toHaveLength(1);
    expect(step).toMatchObject({ done: true, look: { opacity: 1, blur: 0, scale: 1 } });
    expect(lookAt(0.5)).toEqual({ opacity: 0.5, blur: 3, scale: 0.98 });
  });

  it('maps slopes of the blurred text into red and green around a neutral 128', () => {
    const flat = sobelNormalMap(new Uint8ClampedArray(9).fill(200), 3, 3);
    expect([...flat.filter((_, i) => i % 4 < 2)]).toEqual(new Array(18).fill(128));
    // Dark on the left, bright on the right: a rising slope to the right.
    const edge = sobelNormalMap(Uint8ClampedArray.from([0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255]), 4, 3);
    const at = (x: number, y: number, c: number) => edge[(y * 4 + x) * 4 + c];
    expect(at(1, 1, 0)).toBe(255);
    expect(at(1, 1, 1)).toBe(128);
    expect(at(3, 1, 0)).toBe(128);
  });
});

describe('glass headline lighting', () => {
  /** Steps at 60 frames a second until the springs rest; the frames taken. */
  const settle = (lighting: GlassLighting) => {
    let frames = 1;
    while (lighting.step(1 / 60) && frames < 600) frames++;
    return frames;
  };

  it.each([
    ['the centre', 720, 450, 235, 26],
    ['the left edge, half way up', 0, 450, 207, 26],
    ['the right edge', 1440, 450, 263, 26],
    ['the top', 720, 0, 235, 40],
    ['the bottom', 720, 900, 235, 12],
    ['beyond the window', -300, 2000, 207, 12],
  ])('points the key light for a pointer at %s', (_name, x, y, azimuth, elevation) => {
    const target = lightTarget(x, y, 1440, 900);
    expect(target.azimuth).toBeCloseTo(azimuth);
    expect(target.elevation).toBeCloseTo(elevation);
  });

  it('springs the tint from the old colour to the new one and derives the glass and light colours', () => {
    const lighting = new GlassLighting('#000000');
    expect(lighting.look).toMatchObject({ tint: 'rgb(0, 0, 0)', glass: 'rgba(25, 25, 25, 0.42)', key: 'rgb(51, 51, 51)', counter: 'rgb(140, 140, 140)' });
    expect(lighting.step(1 / 60)).toBe(false);
    lighting.setTint('#ff8a4c');
    lighting.step(0.1);
    const red = Number(/rgb\((\d+)/.exec(lighting.look.tint)![1]);
    expect(red).toBeGreaterThan(0);
    expect(red).toBeLessThan(255);
    const frames = settle(lighting);
    expect(frames).toBeGreaterThan(10);
    expect(frames).toBeLessThan(120);
    expect(lighting.look).toMatchObject({
      tint: 'rgb(255, 138, 76)',
      glass: 'rgba(255, 150, 94, 0.42)',
      key: 'rgb(255, 161, 112)',
      counter: 'rgb(255, 202, 174)',
    });
  });

  it('swings the lights after the pointer, the counter light opposite, and jumps there when asked', () => {
    const lighting = new GlassLighting('#8ccf8a');
    expect(lighting.look).toMatchObject({ azimuth: 235, counterAzimuth: 415, elevation: 26 });
    lighting.pointAt(1440, 0, 1440, 900);
    lighting.step(0.05);
    expect(lighting.look.azimuth).toBeGreaterThan(235);
    expect(lighting.look.azimuth).toBeLessThan(263);
    settle(lighting);
    expect(lighting.look).toMatchObject({ azimuth: 263, counterAzimuth: 443, elevation: 40 });

    lighting.pointAt(0, 900, 1440, 900);
    lighting.snap();
    expect(lighting.look).toMatchObject({ azimuth: 207, elevation: 12 });
    expect(lighting.step(1 / 60)).toBe(false);
  });
});
