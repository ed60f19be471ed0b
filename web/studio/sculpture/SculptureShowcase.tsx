// The line-sculpture section of the overview page: the two prepared scenes
// in the home viewer, their still pictures when lines cannot be drawn. The
// viewer's code (and the WebGL renderer) loads only when the section mounts.
import { lazy, Suspense } from 'react';

const HomeViewer = lazy(() => import('./LineSculpture').then((m) => ({ default: m.LineSculpture })));

export interface SculptureShowcaseProps {
  /**
   * False while the page holding the section is hidden: frames stop until it
   * turns true again (a drag left hanging meanwhile is ended). Default true.
   */
  active?: boolean;
}

/**
 * Mount once, where the section belongs in the page flow. It fetches
 * "/sculpture/<scene>.json" and the stroke data it names only when it comes
 * within 600 px of the window; a missing or refused file shows
 * "/sculpture/<scene>-still.webp" instead.
 */
export function SculptureShowcase({ active = true }: SculptureShowcaseProps) {
  return (
    <Suspense fallback={null}>
      <HomeViewer active={active} variant="home" />
    </Suspense>
  );
}
