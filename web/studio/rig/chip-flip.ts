// Layout animation of the sequence chips: moved chips slide from their old
// place, new chips grow in, and the field eases to its new height.
const EASE = 'cubic-bezier(.16,1,.3,1)';
const SLIDE_MS = 260;
const STAGGER_MS = 45;
const HEIGHT_MS = 380;

export interface FlipSnapshot {
  positions: Map<string, { x: number; y: number }>;
  height: number;
}

function cssScale(field: HTMLElement): number {
  return field.offsetWidth ? field.getBoundingClientRect().width / field.offsetWidth || 1 : 1;
}

function chips(field: HTMLElement): HTMLElement[] {
  return Array.from(field.querySelectorAll<HTMLElement>('[data-flip]'));
}

export function snapshot(field: HTMLElement): FlipSnapshot {
  const box = field.getBoundingClientRect();
  const scale = cssScale(field);
  const positions = new Map<string, { x: number; y: number }>();
  for (const el of chips(field)) {
    const r = el.getBoundingClientRect();
    positions.set(el.dataset.flip!, { x: (r.left - box.left) / scale, y: (r.top - box.top) / scale });
  }
  return { positions, height: box.height / scale };
}

/** Animates from a snapshot taken before the change to the current layout. */
export function play(field: HTMLElement, before: FlipSnapshot): void {
  const after = snapshot(field);
  let animated = 0;
  for (const el of chips(field)) {
    const key = el.dataset.flip!;
    const old = before.positions.get(key);
    const now = after.positions.get(key)!;
    const delay = animated * STAGGER_MS;
    if (old) {
      const dx = old.x - now.x;
      const dy = old.y - now.y;
      if (Math.abs(dx) <= 0.5 && Math.abs(dy) <= 0.5) continue;
      el.animate([{ transform: `translate(${dx}px, ${dy}px)` }, { transform: 'none' }], { duration: SLIDE_MS, delay, easing: EASE, fill: 'backwards' });
    } else if (before.positions.size > 0) {
      el.animate([{ transform: 'scale(.82)', opacity: 0 }, { transform: 'none', opacity: 1 }], { duration: SLIDE_MS, delay, easing: EASE, fill: 'backwards' });
    } else continue;
    animated++;
  }
  if (Math.abs(after.height - before.height) > 0.5) {
    const shrinking = after.height < before.height;
    const delay = shrinking ? Math.min(animated * STAGGER_MS, 200) + 80 : 0;
    field.animate([{ height: `${before.height}px` }, { height: `${after.height}px` }], { duration: HEIGHT_MS, delay, easing: EASE, fill: 'backwards' });
  }
}
