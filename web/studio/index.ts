// The studio, as other pages see it: the page itself is mounted lazily by the
// frame; others may only warm its viewer's code.

/** Fetches the viewer's code (and the splat renderer) in the background. */
export function preloadStudioViewer(): void {
  import('./viewer').catch(() => undefined);
}
