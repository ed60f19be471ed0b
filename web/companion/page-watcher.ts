// Watches the page for what the mascot reacts to: alert texts it has not seen
// before, and the develop caption appearing and going again. Scans are
// debounced and coalesced; elements inside the mascot are never read.
import { alertText } from './chat';

export const SCAN_DELAY_MS = 350;
const STAGE_LIMIT = 80;

export interface WatcherEvents {
  /** A new alert text, already cleaned. */
  error(text: string): void;
  /** The develop caption's text, or null once it has gone. */
  stage(text: string | null): void;
  /** The caption went and the page shows a finished check mark. */
  developed(): void;
}

function isShown(element: Element): boolean {
  if (!element.isConnected || element.getClientRects().length === 0) return false;
  return getComputedStyle(element).visibility !== 'hidden' && !element.closest('[hidden], [aria-hidden="true"], [inert]');
}

/** Starts watching; the returned function stops it. */
export function watchPage(mascot: () => Element | null, events: WatcherEvents): () => void {
  const seen = new Set<string>();
  let stage: string | null = null;
  let timer = 0;

  const scan = () => {
    timer = 0;
    const own = mascot();
    for (const element of document.querySelectorAll('[role="alert"], .field-error')) {
      if (own?.contains(element) || !isShown(element)) continue;
      const text = alertText(element.textContent ?? '');
      if ([...text].length < 4 || seen.has(text)) continue;
      seen.add(text);
      events.error(text);
    }
    const caption = document.querySelector('.develop-caption');
    const next = caption && isShown(caption) ? (caption.textContent ?? '').replace(/\s+/g, ' ').trim().slice(0, STAGE_LIMIT) : null;
    if (next === stage) return;
    const ended = stage !== null && next === null;
    stage = next;
    events.stage(next);
    if (ended && document.querySelector('.ok-check')) events.developed();
  };

  const observer = new MutationObserver(() => {
    if (!timer) timer = window.setTimeout(scan, SCAN_DELAY_MS);
  });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  timer = window.setTimeout(scan, SCAN_DELAY_MS);
  return () => {
    observer.disconnect();
    window.clearTimeout(timer);
  };
}
