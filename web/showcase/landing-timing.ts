// Timings of the landing's scene cycle. The dwell can be shortened with
// `?dwell=<ms>` (demonstrations and page tests).
import { DWELL_MS } from './scenes';

export const PREFETCH_AFTER_MS = 4000;
export const SWITCH_DELAY_MS = 480;
export const QUIET_MS = 9000;
export const EXPLORE_LINGER_MS = 1000;
export const DEFAULT_EXIT_MS = 540;
export const REDUCED_EXIT_MS = 100;

export function dwellMs(search: string = location.search): number {
  const asked = Number(new URLSearchParams(search).get('dwell'));
  return Number.isFinite(asked) && asked > 0 ? asked : DWELL_MS;
}

/** How long a tagline takes to write: CJK slower per character, at most 3.4 s. */
export function taglineMs(lang: string, text: string): number {
  const cjk = /^(zh|ja)/.test(lang);
  const perChar = cjk ? 140 : 55;
  return Math.min(3400, Math.max(600, [...text].length * perChar));
}

export const clamp01 = (v: number) => Math.min(1, Math.max(0, v));
export const reveal = (depth: number) => clamp01((depth - 0.25) / 0.6);
export const dim = (luma: number) => clamp01((luma - 0.12) / 0.3);
