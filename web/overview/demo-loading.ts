// Which camera-move demo videos carry a source, how eagerly they load and
// which one plays. The current demo attaches once the section is near and the
// page active; the next one is attached after the current one can play.
export const NEXT_ATTACH_DELAY_MS = 1200;

export interface DemoLoadState {
  current: number;
  count: number;
  near: boolean;
  active: boolean;
  /** The demo whose source was attached ahead of time, if any. */
  preattached: number | null;
}

export function nextIndex(current: number, count: number): number {
  return (current + 1) % count;
}

/** Whether demo `i` should carry its video source now (sources stay once attached). */
export function wantsSource(i: number, s: DemoLoadState): boolean {
  return s.active && ((s.near && i === s.current) || i === s.preattached);
}

export function preloadHint(i: number, s: DemoLoadState): 'auto' | 'metadata' | 'none' {
  if (!s.active) return 'none';
  if (i === s.current) return 'auto';
  return i === s.preattached ? 'metadata' : 'none';
}

export interface PlayConditions {
  active: boolean;
  visible: boolean;
  playable: boolean;
  reducedMotion: boolean;
}

export function shouldPlay(isCurrent: boolean, c: PlayConditions): boolean {
  return isCurrent && c.active && c.visible && c.playable && !c.reducedMotion;
}
