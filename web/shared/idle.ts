// Runs work in the browser's next idle period, or after a fixed delay where
// there are no idle callbacks. Returns a function that cancels it.
export function whenIdle(run: () => void, timeoutMs: number, fallbackMs = 1): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(() => run(), { timeout: timeoutMs });
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(run, fallbackMs);
  return () => clearTimeout(id);
}
