// Reads an answer the service streams as server-sent events: each event is a
// "data:" line with a JSON object, {"delta": text} for the next piece of the
// reply, then {"answer": …} with the whole answer, or {"error": detail,
// "status": n}. A service that answers in one piece is read as plain JSON.
import { ServiceError } from './errors';

export const EVENT_STREAM = 'text/event-stream';

interface StreamEvent {
  delta?: unknown;
  answer?: unknown;
  error?: unknown;
  status?: unknown;
}

/** The JSON of one event block's "data:" lines, or null for a comment or a broken event. */
function parseEvent(block: string): StreamEvent | null {
  const data = block
    .split('\n')
    .filter((line) => line.startsWith('data:'))
    .map((line) => line.slice(5).replace(/^ /, ''))
    .join('\n');
  if (!data) return null;
  try {
    const event: unknown = JSON.parse(data);
    return event && typeof event === 'object' ? (event as StreamEvent) : null;
  } catch {
    return null;
  }
}

/**
 * The answer of `response`; `onText` gets the reply text received so far
 * each time a piece arrives.
 */
export async function readAnswerStream<T>(response: Response, onText: (textSoFar: string) => void): Promise<T> {
  if (!response.headers.get('Content-Type')?.startsWith(EVENT_STREAM) || !response.body) return (await response.json()) as T;
  const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
  let pending = '';
  let text = '';
  /** The answer once its event is complete; the pieces before it go to `onText`. */
  const takeEvents = (): { answer: T } | null => {
    for (let end = pending.indexOf('\n\n'); end >= 0; end = pending.indexOf('\n\n')) {
      const event = parseEvent(pending.slice(0, end));
      pending = pending.slice(end + 2);
      if (typeof event?.delta === 'string') {
        text += event.delta;
        onText(text);
      } else if (event?.answer !== undefined) {
        return { answer: event.answer as T };
      } else if (typeof event?.error === 'string') {
        throw new ServiceError(event.error, { status: typeof event.status === 'number' ? event.status : 502 });
      }
    }
    return null;
  };
  try {
    for (;;) {
      const { value, done } = await reader.read();
      // line ends become "\n"; a "\r" at the end waits for a "\n" that may follow it
      pending = done ? pending.replace(/\r$/, '\n') : (pending + value).replace(/\r\n|\r(?!$)/g, '\n');
      const taken = takeEvents();
      if (taken) return taken.answer;
      if (done) break;
    }
  } finally {
    reader.releaseLock();
  }
  // Cut off before its answer: an empty message leaves the caller's own words for it.
  throw new ServiceError('', { status: 502 });
}
