// The brand mark's drawing in its 64-unit box: four rounded squares beside an
// isometric cube. Pure data, read by the still mark and by the brand intro
// (which may run in a worker).

export const MARK_BOX = 64;
export const SQUARE_SIZE = 9;
export const SQUARE_RADIUS = 1.5;
export const LINE_WIDTH = 2.4;

/** The squares' places and opacities, from the top left one down. */
export const MARK_SQUARES = [
  { x: 4, y: 12, opacity: 0.36 },
  { x: 17, y: 5, opacity: 0.64 },
  { x: 4, y: 27, opacity: 0.64 },
  { x: 4, y: 42, opacity: 1 },
] as const;

export const HEXAGON = 'M37 12 58 24 58 47 37 59 17 47 17 24Z';
export const TOP_FACE = 'M37 12 58 24 37 36 17 24Z';
export const SIDE_PANEL = 'M58 24 58 47 37 59 37 36Z';
/** The inner edges, from the cube's centre. */
export const EDGES = ['M37 36 17 24', 'M37 36 58 24', 'M37 36 37 59'] as const;
/** The faces' fills, as opacities of the mark's colour. */
export const FACES = [
  { d: HEXAGON, opacity: 0.08 },
  { d: TOP_FACE, opacity: 0.18 },
  { d: SIDE_PANEL, opacity: 0.48 },
] as const;
