// The mascot's figure file: parameters with their ranges, expressions and
// props as parameter values and shapes, and motions as keyframe tracks.
// A file that lacks anything the mascot uses is refused as damaged.

export const FIGURE_URL = '/companion/whale/ziv.figure.json';

export interface ParameterRange {
  min: number;
  max: number;
  default: number;
}

/** A shape in the figure's design space; `d` is SVG path data. */
export interface Shape {
  shape: 'circle' | 'ellipse' | 'rect' | 'path' | 'text';
  x?: number;
  y?: number;
  r?: number;
  rx?: number;
  ry?: number;
  w?: number;
  h?: number;
  rotate?: number;
  d?: string;
  text?: string;
  size?: number;
  fill?: string;
  stroke?: string;
  width?: number;
}

/** Where a prop hangs: it follows the body, the face or a fin. */
export type Anchor = 'body' | 'face' | 'finL' | 'finR';

export interface Prop {
  anchor: Anchor;
  shapes: Shape[];
  /** The prop turns about (x, y) by the parameter's value in degrees. */
  spin?: { x: number; y: number };
}

/** Keyframes [seconds, value], eased between. */
export type Track = Array<[number, number]>;

export interface Motion {
  duration: number;
  loop?: boolean;
  tracks: Record<string, Track>;
}

export interface Figure {
  name: string;
  canvas: { width: number; height: number };
  palette: Record<string, string>;
  parameters: Record<string, ParameterRange>;
  expressions: Record<string, Record<string, number>>;
  props: Record<string, Prop>;
  motions: Record<string, Motion[]>;
}

export const MOTION_GROUPS: Record<string, number> = { Idling: 1, Action: 6, Touch: 3, FirstImpression: 1 };

export const EXPRESSIONS = [
  'playful', 'star_eyes', 'question', 'sweat', 'sad', 'exclaim', 'blush', 'angry',
  'tongue', 'heartbeat', 'love_eyes', 'drool', 'dizzy', 'excited',
] as const;

export const POSE_IDS = ['point', 'danbaofan', 'baleite', 'fangzhuoshang', 'jingyu', 'bi', 'pi', 'phone7', 'maoshou', 'mozhua', 'pointZ', 'ji', 'love'];
export const ACCESSORY_IDS = ['ParamCheek70', 'ParamCheek72', 'ParamCheek10', 'ParamCheek71', 'ParamCheek38', 'fx1', 'cc2', 'ParamCheek26', 'ParamCheek83', 'ParamCheek82', 'ParamCheek81'];
export const CORE_PARAMETERS = ['ParamMouthOpenY', 'ParamAngleX', 'ParamBodyAngleX', 'ParamEyeBallX'];

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** What is missing or malformed, or null for a usable figure. */
export function figureProblem(value: unknown): string | null {
  if (!isRecord(value) || value.format !== 'lumora-figure/1') return 'not a figure file';
  const { parameters, expressions, props, motions, canvas } = value;
  if (!isRecord(canvas) || !(Number(canvas.width) > 0) || !(Number(canvas.height) > 0)) return 'no canvas size';
  if (!isRecord(parameters) || !isRecord(expressions) || !isRecord(props) || !isRecord(motions)) return 'sections missing';
  for (const id of [...CORE_PARAMETERS, ...POSE_IDS, ...ACCESSORY_IDS]) {
    const range = parameters[id];
    if (!isRecord(range) || typeof range.min !== 'number' || typeof range.max !== 'number') return `parameter ${id} missing`;
  }
  for (const name of EXPRESSIONS) if (!isRecord(expressions[name])) return `expression ${name} missing`;
  for (const id of [...POSE_IDS, ...ACCESSORY_IDS]) {
    const prop = props[id];
    if (!isRecord(prop) || !Array.isArray(prop.shapes)) return `prop ${id} missing`;
  }
  for (const [group, count] of Object.entries(MOTION_GROUPS)) {
    const list = motions[group];
    if (!Array.isArray(list) || list.length < count) return `motion group ${group} incomplete`;
    for (const motion of list) if (!isRecord(motion) || !(Number(motion.duration) > 0) || !isRecord(motion.tracks)) return `motion in ${group} malformed`;
  }
  return null;
}

export async function loadFigure(url = FIGURE_URL, signal?: AbortSignal): Promise<Figure> {
  const response = await fetch(url, { signal });
  if (!response.ok) throw new Error(`figure file answered ${response.status}`);
  const value: unknown = await response.json();
  const problem = figureProblem(value);
  if (problem) throw new Error(`figure file damaged: ${problem}`);
  return value as Figure;
}
