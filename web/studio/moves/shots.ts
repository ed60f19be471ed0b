import { moveById, type MoveId } from './moves';
import { buildTimeline } from './timeline';

/** A shot in the sequence: move id and a serial number unique for the rig's life. */
export interface Chip {
  p: MoveId;
  k: number;
}

/** What a preview of the total length and an export play. */
export function shotList(sequence: readonly Chip[], ticked: readonly MoveId[], live: MoveId | 'free'): MoveId[] {
  if (sequence.length > 0) return sequence.map((c) => c.p);
  if (ticked.length > 0) return [...ticked];
  return live === 'free' ? [] : [live];
}

/** "总长 ≈ …s" for a shot list, always built with the intro. */
export function totalLabel(shots: readonly MoveId[]): string {
  return `总长 ≈ ${Math.round(buildTimeline(shots, true).total)}s`;
}

export function shotNames(shots: readonly MoveId[]): string[] {
  return shots.map((id) => moveById(id).name);
}
