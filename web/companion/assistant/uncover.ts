// Getting the mascot out of the way of a control the assistant points at:
// a pure plan from the boxes involved, and the hook through which the mascot
// carries it out.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface UncoverScene {
  control: Box;
  /** The mascot's visible parts (figure or chip, bubble, panel). */
  parts: Box[];
  /** The mascot's current distance from the window's right edge. */
  right: number;
  viewportWidth: number;
  /** The panel is open beside the figure. */
  sideLayout: boolean;
  /** Height free above the figure (or chip). */
  roomAbove: number;
  /** Bottom edge of the navigation bar. */
  barBottom: number;
  reducedMotion: boolean;
}

export type UncoverPlan =
  | { kind: 'clear' }
  | { kind: 'move'; right: number; durationMs: number; stack: boolean }
  | { kind: 'scroll'; by: number }
  | { kind: 'fail' };

export const MOVE_EASING = 'cubic-bezier(.16,1,.3,1)';
const MARGIN = 6;
const GAP = 16;
const EDGE = 8;
const STACK_WIDTH = 348;
const STACK_ROOM = 300;

/** Wide controls count by their middle 60%: covering an edge of a wide bar hides nothing that matters. */
export function coreBox(box: Box): Box {
  const width = box.right - box.left;
  if (width <= 200) return box;
  return { ...box, left: box.left + 0.2 * width, right: box.right - 0.2 * width };
}

const overlaps = (a: Box, b: Box, margin: number) =>
  a.left < b.right + margin && b.left < a.right + margin && a.top < b.bottom + margin && b.top < a.bottom + margin;

function sideRight(control: Box, needed: number, viewportWidth: number): number | null {
  if (viewportWidth - control.right - GAP >= needed) return EDGE;
  if (control.left - GAP >= needed) return Math.max(EDGE, viewportWidth - needed - EDGE);
  return null;
}

export function planUncover(scene: UncoverScene): UncoverPlan {
  const control = coreBox(scene.control);
  if (scene.parts.length === 0 || !scene.parts.some((part) => overlaps(part, control, MARGIN))) return { kind: 'clear' };
  const mascotRight = Math.max(...scene.parts.map((part) => part.right));
  const needed = mascotRight - Math.min(...scene.parts.map((part) => part.left));
  let right = sideRight(control, needed, scene.viewportWidth);
  let stack = false;
  if (right === null && scene.sideLayout && scene.roomAbove >= STACK_ROOM) {
    right = sideRight(control, Math.min(STACK_WIDTH, scene.viewportWidth - 24), scene.viewportWidth);
    stack = right !== null;
  }
  if (right !== null) {
    const distance = Math.abs(right - scene.right);
    const durationMs = scene.reducedMotion ? 0 : Math.round(Math.min(700, Math.max(260, 0.6 * distance)));
    return { kind: 'move', right, durationMs, stack };
  }
  const top = Math.min(...scene.parts.map((part) => part.top));
  const bar = scene.barBottom + EDGE;
  const height = scene.control.bottom - scene.control.top;
  if (top - bar < height + GAP) return { kind: 'fail' };
  const centre = (scene.control.top + scene.control.bottom) / 2;
  return { kind: 'scroll', by: Math.round(centre - (bar + top) / 2) };
}

export type UncoverHandler = (control: Element, wait: boolean) => Promise<boolean>;

let handler: UncoverHandler | null = null;

/** The mascot registers how it moves aside; the returned function unregisters it. */
export function setUncoverHandler(next: UncoverHandler): () => void {
  handler = next;
  return () => {
    if (handler === next) handler = null;
  };
}

/** Asks the mascot to uncover the control; without a mascot nothing covers it. */
export function uncoverTarget(control: Element, wait = true): Promise<boolean> {
  return handler ? handler(control, wait) : Promise.resolve(true);
}
