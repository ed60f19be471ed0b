// The one clock of a scene's dwell: the automatic advance fires when it has
// run for the dwell, and the dwell bar is drawn from the same reading, so
// pausing while the visitor explores holds both at the same point.

export interface DwellClock {
  /** Milliseconds run before `since`. */
  spent: number;
  /** When it last started running; null while paused. */
  since: number | null;
}

export const startDwell = (now: number, paused = false): DwellClock => ({ spent: 0, since: paused ? null : now });

export const dwellSpent = (clock: DwellClock, now: number): number =>
  clock.spent + (clock.since === null ? 0 : Math.max(0, now - clock.since));

export const pauseDwell = (clock: DwellClock, now: number): DwellClock =>
  clock.since === null ? clock : { spent: dwellSpent(clock, now), since: null };

export const resumeDwell = (clock: DwellClock, now: number): DwellClock =>
  clock.since === null ? { spent: clock.spent, since: now } : clock;

/** Follows the exploring flag: paused while exploring, running otherwise. */
export const followExploring = (clock: DwellClock | null, exploring: boolean, now: number): DwellClock =>
  clock === null ? startDwell(now, exploring) : exploring ? pauseDwell(clock, now) : resumeDwell(clock, now);
