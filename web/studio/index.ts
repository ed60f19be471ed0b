// The studio, as other pages see it: the page itself is mounted lazily by the
// frame; others may only warm its viewer's code.

/** Fetches the viewer's code (and the splat renderer) in the background. */
export function preloadStudioViewer(): void {
  import('./viewer').catch(() => undefined);
}

export type { SplatViewer, SceneFormat } from './viewer';

/** The splat viewer class, loaded on demand (it brings the splat renderer). */
export function loadSplatViewer(): Promise<typeof import('./viewer').SplatViewer> {
  return import('./viewer').then((m) => m.SplatViewer);
}

/** The overview page's line-sculpture section (prepared scenes); see its props. */
export { SculptureShowcase, type SculptureShowcaseProps } from './sculpture/SculptureShowcase';
