// Marks a control for the user: scrolled to the middle of the view and styled
// through `data-assist-highlight` for a moment; one mark at a time.
import './assistant.css';

export const HIGHLIGHT_ATTRIBUTE = 'data-assist-highlight';
const HIGHLIGHT_MS = 2800;

let current: { element: Element; timer: ReturnType<typeof setTimeout> } | null = null;

export function clearHighlight(): void {
  if (!current) return;
  clearTimeout(current.timer);
  current.element.removeAttribute(HIGHLIGHT_ATTRIBUTE);
  current = null;
}

export function highlight(element: Element, reducedMotion: boolean): void {
  clearHighlight();
  element.scrollIntoView({ block: 'center', inline: 'nearest', behavior: reducedMotion ? 'auto' : 'smooth' });
  element.setAttribute(HIGHLIGHT_ATTRIBUTE, '');
  current = { element, timer: setTimeout(clearHighlight, HIGHLIGHT_MS) };
}
