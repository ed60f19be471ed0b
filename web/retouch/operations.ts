// The plain changes of a retouch state that the view and the assistant make:
// fields of the next edit, clearing the conversation, and the assistant's hooks
// (reading the current draft, delivering a prompt).
import { DRAFT_CAP, retouchKey, validPad, validResolution, validStrength, type RetouchState } from './retouch-state';
import { getRetouch, isBusy, updateRetouch } from './store';

export type RetouchFields = Partial<Pick<RetouchState, 'draft' | 'pad' | 'strength' | 'resolution' | 'base'>>;

/** Merges the fields of the next edit, each checked as on reading. */
export function setRetouchFields(key: string, fields: RetouchFields): void {
  const checked: RetouchFields = {};
  if (fields.draft !== undefined) checked.draft = String(fields.draft).slice(0, DRAFT_CAP);
  if (fields.pad !== undefined) checked.pad = validPad(fields.pad);
  if (fields.strength !== undefined) checked.strength = validStrength(fields.strength);
  if (fields.resolution !== undefined) checked.resolution = validResolution(fields.resolution);
  if (fields.base !== undefined) checked.base = String(fields.base);
  updateRetouch(key, () => checked);
}

/** Empties the conversation, its history and the base, unless an edit or redevelopment runs. */
export function clearRetouchChat(key: string): boolean {
  if (!key || isBusy(getRetouch(key))) return false;
  updateRetouch(key, () => ({ chat: [], history: [], base: '' }));
  return true;
}

// ---- the current work, for the assistant ----

let currentKey = '';

/** The page names the work whose retouch state the assistant reads and writes. */
export function setRetouchCurrentWork(work: { backend_url?: string; job_id?: string } | null): void {
  currentKey = retouchKey(work);
}

export type RetouchContext = { ready: false } | { ready: true; draft?: string; history: string[] };

export function readRetouchContext(): RetouchContext {
  if (!currentKey) return { ready: false };
  const state = getRetouch(currentKey);
  return { ready: true, ...(state.draft ? { draft: state.draft.slice(0, 1500) } : {}), history: state.history.slice(-6) };
}

export interface DeliveredPrompt {
  prompt: string;
  pad?: unknown;
  strength?: unknown;
  note?: string;
}

/** Writes the assistant's prompt into the current work's draft; false without a current work. */
export function deliverRetouchPrompt({ prompt, pad, strength, note }: DeliveredPrompt, now = Date.now()): boolean {
  if (!currentKey) return false;
  const ratio = typeof pad === 'number' && Number.isFinite(pad) ? Math.min(0.5, Math.max(0, pad)) : 0;
  updateRetouch(currentKey, () => ({
    draft: String(prompt ?? '').slice(0, DRAFT_CAP),
    pad: ratio,
    strength: strength === 'balanced' ? 'balanced' : 'gentle',
    delivered: now,
    deliveredTitle: String(note ?? '').slice(0, 30),
  }));
  return true;
}
