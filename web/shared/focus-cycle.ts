// Tab inside a modal dialog: focus moves to the next (with Shift, the
// previous) of the dialog's reachable elements and wraps at either end, so it
// never leaves for the page behind.

/** What Tab reaches by default: enabled controls, links and elements given a tab stop. */
export const TAB_STOPS = 'button:not(:disabled), [href], input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]';

/** Takes a Tab key pressed while `dialog` is open; returns whether the key was Tab. */
export function cycleFocus(dialog: HTMLElement, event: KeyboardEvent, stops: string = TAB_STOPS): boolean {
  if (event.key !== 'Tab') return false;
  event.preventDefault();
  const items = [...dialog.querySelectorAll<HTMLElement>(stops)].filter((el) => el.tabIndex >= 0 && el.getClientRects().length > 0);
  if (items.length === 0) return true;
  const at = items.indexOf(document.activeElement as HTMLElement);
  const next = event.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : (at + 1) % items.length;
  items[next].focus();
  return true;
}
