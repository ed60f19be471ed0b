// The hand-written quotations' stroke data (/scene/taglines.json, written by
// the build from the quotations' fonts) and the timeline that writes them.

export interface TaglineStroke {
  /** One move-to and straight line-to segments. */
  d: string;
  len: number;
  /** The pause before the stroke. */
  gap: 'stroke' | 'word';
}

export interface TaglineData {
  lang: string;
  text: string;
  source: string;
  w: number;
  h: number;
  weight: number;
  strokes: TaglineStroke[];
}

export interface StrokeTiming {
  delay: number;
  duration: number;
}

const STRAIGHT_PATH = /^M-?\d+(\.\d+)? -?\d+(\.\d+)?(L-?\d+(\.\d+)? -?\d+(\.\d+)?)*$/;
const positive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

function validStroke(s: unknown): s is TaglineStroke {
  const stroke = s as Partial<TaglineStroke> | null;
  return (
    typeof stroke?.d === 'string' &&
    STRAIGHT_PATH.test(stroke.d) &&
    typeof stroke.len === 'number' &&
    stroke.len >= 0 &&
    (stroke.gap === 'stroke' || stroke.gap === 'word')
  );
}

function validRecord(r: unknown): r is TaglineData {
  const record = r as Partial<TaglineData> | null;
  return (
    typeof record?.lang === 'string' &&
    typeof record.text === 'string' &&
    typeof record.source === 'string' &&
    positive(record.w) &&
    positive(record.h) &&
    positive(record.weight) &&
    Array.isArray(record.strokes) &&
    record.strokes.length > 0 &&
    record.strokes.every(validStroke)
  );
}

/** The well-formed records of a taglines file by scene id; a damaged record is left out. */
export function parseTaglines(file: unknown): Map<string, TaglineData> {
  const records = (file as { taglines?: unknown } | null)?.taglines;
  const out = new Map<string, TaglineData>();
  if (!records || typeof records !== 'object') return out;
  for (const [id, record] of Object.entries(records)) {
    if (validRecord(record)) out.set(id, record);
  }
  return out;
}

let loading: Promise<Map<string, TaglineData>> | null = null;

/** The build's stroke data, fetched once; empty when it cannot be had. */
export function loadTaglines(): Promise<Map<string, TaglineData>> {
  loading ??= fetch('/scene/taglines.json?v=1')
    .then((r) => (r.ok ? r.json() : null))
    .then(parseTaglines, () => new Map<string, TaglineData>());
  return loading;
}

const CJK = { strokeGap: 26, wordGap: 70, speed: 0.9, minimum: 80 };
const OTHER = { strokeGap: 30, wordGap: 100, speed: 1.25, minimum: 55 };
export const LONGEST_WRITING_MS = 3400;
export const FIRST_SHOWING_EXTRA_MS = 400;

/**
 * When each stroke starts and how long it takes: CJK writes slower, with
 * pauses between strokes and longer ones between words; the whole is
 * compressed to at most 3.4 s, plus a beat before the first showing.
 */
export function strokeTimeline(lang: string, strokes: readonly TaglineStroke[], firstShowing: boolean): StrokeTiming[] {
  const pace = /^(zh|ja)/.test(lang) ? CJK : OTHER;
  let at = 0;
  const raw = strokes.map((stroke, i) => {
    if (i > 0) at += stroke.gap === 'word' ? pace.wordGap : pace.strokeGap;
    const timing = { delay: at, duration: Math.max(pace.minimum, stroke.len / pace.speed) };
    at += timing.duration;
    return timing;
  });
  const scale = at > 0 ? Math.min(1, LONGEST_WRITING_MS / at) : 1;
  const extra = firstShowing ? FIRST_SHOWING_EXTRA_MS : 0;
  return raw.map((t) => ({ delay: extra + t.delay * scale, duration: t.duration * scale }));
}

/** When the last stroke is finished. */
export const writingEnds = (timeline: readonly StrokeTiming[]) =>
  timeline.reduce((end, t) => Math.max(end, t.delay + t.duration), 0);
