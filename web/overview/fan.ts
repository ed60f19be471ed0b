// The folder's fan of cards: each card's resting and opened place, from its
// offset t from the middle of the fan.
export interface FanCardLayout {
  vars: Record<string, string>;
  zIndex: number;
}

export function fanCardLayout(i: number, n: number): FanCardLayout {
  const t = i - (n - 1) / 2;
  return {
    vars: {
      '--rest-x': `${10 * t}px`,
      '--rest-r': `${3 * t}deg`,
      '--open-x': `${118 * t}px`,
      '--open-y': `${-158 + 15 * t * t}px`,
      '--open-r': `${13 * t}deg`,
      '--delay': `${70 * Math.abs(t)}ms`,
    },
    zIndex: Math.round(10 - Math.abs(t)),
  };
}

export const FAN_CLOSE_DELAY_MS = 180;
