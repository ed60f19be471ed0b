// Where the mascot may stand and where its panel goes: pure arithmetic on
// window, figure and control boxes, so it runs (and is tested) without a page.
import type { Box } from './assistant';

export interface Size {
  width: number;
  height: number;
}

export type { Box };

/** Distances of the mascot's box from the window's right and bottom edges. */
export interface Position {
  right: number;
  bottom: number;
}

export const EDGE = 8;
export const DEFAULT_POSITION: Position = { right: 18, bottom: 16 };
export const COMPACT_QUERY = '(max-width: 767px), (max-height: 500px)';
export const CHIP_SIZE: Size = { width: 110, height: 44 };

export function figureSize(compact: boolean): Size {
  return compact ? { width: 132, height: 176 } : { width: 190, height: 254 };
}

/**
 * Keeps the mascot inside the window. On narrow windows with a navigation
 * dock at `dockTop` the lowest position clears the dock.
 */
export function clampPosition(position: Position, figure: Size, window: Size, dockTop: number | null = null): Position {
  const minBottom = window.width <= 740 && dockTop !== null ? Math.max(96, window.height - dockTop + 14) : EDGE;
  const within = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));
  return {
    right: within(position.right, EDGE, window.width - figure.width - EDGE),
    bottom: within(position.bottom, minBottom, window.height - figure.height - EDGE),
  };
}

export type PanelLayout = 'stack' | 'side' | 'solo';

export interface LayoutInput {
  compact: boolean;
  /** The on-screen keyboard lifted the mascot. */
  lifted: boolean;
  /** Height free above the figure. */
  above: number;
  /** Room left of the figure. */
  left: number;
  /** Uncovering a control asked for the panel to go above the figure. */
  stackForced: boolean;
}

export function panelLayout({ compact, lifted, above, left, stackForced }: LayoutInput): { layout: PanelLayout; width?: number } {
  if (compact && (lifted || (above < 400 && left < 300))) return { layout: 'solo' };
  if (above >= 400 || (stackForced && above >= 300)) return { layout: 'stack' };
  if (left >= 300) return { layout: 'side', width: Math.min(348, left) };
  if (above >= 300) return { layout: 'stack' };
  return { layout: 'solo' };
}

/** Room above the figure and left of it, given the box the panel may use. */
export function panelRoom(area: Box, figure: Size): { above: number; left: number } {
  return { above: area.bottom - area.top - figure.height - 10, left: area.right - figure.width - 18 };
}

export function overlaps(a: Box, b: Box, margin = 0): boolean {
  return a.left < b.right + margin && b.left < a.right + margin && a.top < b.bottom + margin && b.top < a.bottom + margin;
}

/** Places to walk to: near the current spot, or anywhere when the figure covers a control. */
export function wanderCandidates(current: number, room: number, urgent: boolean, random: () => number = Math.random): number[] {
  const candidates: number[] = [];
  for (let i = 0; i < (urgent ? 12 : 6); i += 1) {
    if (urgent) {
      candidates.push(EDGE + random() * room);
      continue;
    }
    let target = current + (random() < 0.5 ? -1 : 1) * (120 + 300 * random());
    if (target < EDGE) target = 2 * EDGE - target;
    if (target > EDGE + room) target = 2 * (EDGE + room) - target;
    candidates.push(Math.max(EDGE, Math.min(EDGE + room, target)));
  }
  return candidates;
}

/** How long a walk takes, or 0 when it is too short to be worth walking. */
export function walkDuration(from: number, to: number, urgent: boolean): number {
  const ms = (Math.abs(to - from) / (urgent ? 220 : 75)) * 1000;
  return ms < (urgent ? 1 : 800) ? 0 : ms;
}

/** The figure's box on screen for a position. */
export function figureBox(position: Position, figure: Size, window: Size): Box {
  const right = window.width - position.right;
  const bottom = window.height - position.bottom;
  return { left: right - figure.width, top: bottom - figure.height, right, bottom };
}
