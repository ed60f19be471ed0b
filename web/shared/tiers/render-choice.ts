// The user's render choice: automatic or one of the four tiers. Stored per
// browser; every change is announced with a window event.

export type RenderTier = 'ultra' | 'high' | 'mid' | 'low';
export type RenderChoice = RenderTier | 'auto';

export const RENDER_TIERS: readonly RenderTier[] = ['ultra', 'high', 'mid', 'low'];

export const TIER_LABELS: Record<RenderTier, string> = {
  ultra: '极致',
  high: '高',
  mid: '均衡',
  low: '流畅',
};

export const RENDER_CHOICE_KEY = 'nelva-perf-choice';
export const RENDER_CHOICE_EVENT = 'nelva-perf-change';

export function isRenderTier(value: unknown): value is RenderTier {
  return typeof value === 'string' && (RENDER_TIERS as readonly string[]).includes(value);
}

/** The stored choice; anything that is not a tier id reads as "auto". */
export function renderChoice(): RenderChoice {
  try {
    const stored = localStorage.getItem(RENDER_CHOICE_KEY);
    return isRenderTier(stored) ? stored : 'auto';
  } catch {
    return 'auto';
  }
}

export function setRenderChoice(choice: RenderChoice): void {
  try {
    if (choice === 'auto') localStorage.removeItem(RENDER_CHOICE_KEY);
    else localStorage.setItem(RENDER_CHOICE_KEY, choice);
  } catch {
    // storage unavailable: the choice lasts for this event only
  }
  try {
    window.dispatchEvent(new CustomEvent<RenderChoice>(RENDER_CHOICE_EVENT, { detail: choice }));
  } catch {
    // no window (tests, workers)
  }
}
