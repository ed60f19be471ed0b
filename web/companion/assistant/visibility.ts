// Which parts of the page the assistant may see: nothing typed by the user,
// nothing private (the mascot itself), nothing hidden or without layout.

const UNSEEN_INSIDE = [
  'input', 'textarea', 'select', 'script', 'style', 'noscript',
  '[contenteditable]:not([contenteditable="false"])', '[data-assist-private]', '[inert]', '[hidden]', '[aria-hidden="true"]',
].join(',');

/** Visibility test with a per-reading memo, since text nodes share parents. */
export function visibilityTest(): (element: Element) => boolean {
  const memo = new Map<Element, boolean>();
  return (element) => {
    let seen = memo.get(element);
    if (seen === undefined) {
      seen = isVisible(element);
      memo.set(element, seen);
    }
    return seen;
  };
}

export function isVisible(element: Element): boolean {
  if (!element.isConnected || element.closest(UNSEEN_INSIDE)) return false;
  // The native test (no box, or hidden visibility) saves a computed style per element where it exists.
  if (typeof element.checkVisibility === 'function') return element.checkVisibility({ visibilityProperty: true, checkVisibilityCSS: true });
  if (element.getClientRects().length === 0) return false;
  return getComputedStyle(element).visibility !== 'hidden';
}

/** Outside private regions and inert parts, and not a field the user types into. */
export function isActionable(element: Element): boolean {
  return (
    element.isConnected &&
    !element.closest('[data-assist-private],[inert]') &&
    !(element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement)
  );
}
