// Fixed parameters of a line sculpture: how strokes are painted on the three
// captures and how they are lifted into the sphere the viewer looks at.

export const SCULPTURE = {
  /** Seed strokes per image, half uniform and half edge-weighted. */
  strokes: 24000,
  minLen: 8,
  maxLen: 30,
  /** Pixel step between stroke points while tracing. */
  step: 2,
  /** Fraction of image pixels the strokes should touch. */
  coverage: 0.975,
  /** Azimuth between neighbouring viewpoints, degrees. */
  spread: 80,
  /** Radius of the sphere the sculpture should stay inside. */
  radius: 3.2,
  /** Distance of every viewpoint from the centre. */
  distance: 5.2,
  /** Vertical field of view of every viewpoint, degrees. */
  fov: 30,
  /** Depths tried per stroke. */
  candidates: 60,
  /** Elevation of viewpoints 0, 1 and 2, degrees. */
  elev: [28, -6, 34] as const,
  lineWidth: 3.2,
  /** Scene units per integer step of a stored coordinate. */
  posScale: 8 / 32767,
} as const;

/** Size of every capture. */
export const CAPTURE_WIDTH = 1024;
export const CAPTURE_HEIGHT = 640;

/** One captured view: RGBA bytes, row-major, top row first. */
export interface CapturedImage {
  width: number;
  height: number;
  rgba: Uint8Array | Uint8ClampedArray;
}

/** A viewpoint as stored with a sculpture. */
export interface SculptureView {
  position: [number, number, number];
  fov: number;
}

/** What the viewer needs besides the stroke data. */
export interface SculptureMeta {
  lineWidth: number;
  width: number;
  height: number;
  strokes: number;
  points: number;
  posScale: number;
  /** File name of the stroke data; empty for a sculpture made in this page. */
  bin: string;
  views: SculptureView[];
}

export interface Sculpture {
  meta: SculptureMeta;
  bin: ArrayBuffer;
}
