// The retouch conversation of one work: its shape, the rules that read a
// stored copy back (every field checked, anything odd gives its default), the
// caps applied on writing, and the labels of image versions.

export type Strength = 'gentle' | 'balanced';
export type Resolution = '1k' | '2k' | 'original';

export interface ChatEntry {
  id: string;
  at: number;
  role: 'user' | 'ai';
  text?: string;
  /** user entry: the base the request was made from */
  ref?: string;
  /** assistant entry: file name of the resulting image version */
  img?: string;
  /** assistant note reporting a failure */
  failed?: boolean;
  /** user entry whose edit was still running when it was stored */
  pending?: boolean;
  /** user entry whose edit a page reload cut off */
  interrupted?: boolean;
}

export interface RetouchState {
  chat: ChatEntry[];
  history: string[];
  draft: string;
  pad: number;
  strength: Strength;
  resolution: Resolution;
  base: string;
  editing: boolean;
  rerendering: boolean;
  delivered: number;
  deliveredTitle: string;
}

export const CHAT_CAP = 300;
export const HISTORY_CAP = 40;
export const HISTORY_TEXT_CAP = 400;
export const DRAFT_CAP = 4000;
export const PAD_MAX = 0.5;
export const ORIGINAL_IMAGE = 'original.jpg';
export const STORAGE_PREFIX = 'nelva-edit-chat-v1::';

export const DEFAULT_STATE: Readonly<RetouchState> = Object.freeze({
  chat: [],
  history: [],
  draft: '',
  pad: 0,
  strength: 'gentle',
  resolution: '1k',
  base: '',
  editing: false,
  rerendering: false,
  delivered: 0,
  deliveredTitle: '',
});

/** The work key: service address without trailing slashes, "::", job id. */
export function retouchKey(work: { backend_url?: string; job_id?: string } | null | undefined): string {
  if (!work?.job_id) return '';
  return `${(work.backend_url ?? '').replace(/\/+$/, '')}::${work.job_id}`;
}

const isText = (v: unknown): v is string => typeof v === 'string';

function readEntry(raw: unknown): ChatEntry | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  if (r.role !== 'user' && r.role !== 'ai') return null;
  const entry: ChatEntry = { id: isText(r.id) ? r.id : '', at: Number.isFinite(r.at) ? (r.at as number) : 0, role: r.role };
  if (isText(r.text)) entry.text = r.text;
  if (isText(r.ref) && r.ref) entry.ref = r.ref;
  if (isText(r.img) && r.img) entry.img = r.img;
  if (r.failed === true) entry.failed = true;
  // An edit stored as running belonged to an earlier page: this page never gets its answer.
  if (r.role === 'user' && (r.pending === true || r.interrupted === true)) entry.interrupted = true;
  return entry;
}

export const validPad = (v: unknown): number => (typeof v === 'number' && v >= 0 && v <= PAD_MAX ? v : 0);
export const validStrength = (v: unknown): Strength => (v === 'balanced' ? 'balanced' : 'gentle');
export const validResolution = (v: unknown): Resolution => (v === '2k' || v === 'original' ? v : '1k');

/** A stored value read back; anything unreadable gives the defaults. */
export function readStoredState(text: string | null): RetouchState {
  let raw: Record<string, unknown> = {};
  try {
    const parsed: unknown = text ? JSON.parse(text) : null;
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) raw = parsed as Record<string, unknown>;
  } catch {
    // the defaults
  }
  const list = (v: unknown) => (Array.isArray(v) ? v : []);
  return {
    ...DEFAULT_STATE,
    chat: list(raw.chat).map(readEntry).filter((e): e is ChatEntry => e !== null),
    history: list(raw.history).filter(isText),
    draft: isText(raw.draft) ? raw.draft.slice(0, DRAFT_CAP) : '',
    pad: validPad(raw.pad),
    strength: validStrength(raw.strength),
    resolution: validResolution(raw.resolution),
    base: isText(raw.base) ? raw.base : '',
  };
}

/** The persisted part of a state, capped. */
export function storedValue(state: RetouchState): string {
  return JSON.stringify({
    chat: state.chat.slice(-CHAT_CAP),
    history: state.history.slice(-HISTORY_CAP).map((t) => t.slice(0, HISTORY_TEXT_CAP)),
    draft: state.draft.slice(0, DRAFT_CAP),
    pad: state.pad,
    strength: state.strength,
    resolution: state.resolution,
    base: state.base,
  });
}

/** The image versions of a conversation, oldest first. */
export function versionsOf(chat: readonly ChatEntry[]): string[] {
  return chat.flatMap((entry) => (entry.img ? [entry.img] : []));
}

/** "原图", "第 N 版", "上一版" for a name no longer in the chat, or nothing. */
export function versionLabel(versions: readonly string[], name: string | undefined): string {
  if (!name) return '';
  if (name === ORIGINAL_IMAGE) return '原图';
  const at = versions.indexOf(name);
  return at >= 0 ? `第 ${at + 1} 版` : '上一版';
}

let entryCounter = 0;

/** Entry id: the time in base 36, "-", a per-page counter in base 36. */
export function newEntryId(now = Date.now()): string {
  entryCounter += 1;
  return `${now.toString(36)}-${entryCounter.toString(36)}`;
}
