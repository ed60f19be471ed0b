// The line-sculpture section of the overview page: the two prepared scenes
// in the home viewer, their still pictures when lines cannot be drawn. The
// viewer's code (and the WebGL renderer) loads only when the section mounts.
import { OnDemand, onDemandView } from '../../shared/on-demand-view';

const homeViewer = onDemandView(() => import('./LineSculpture').then((m) => m.LineSculpture));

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
  return <OnDemand view={homeViewer} props={{ active, variant: 'home' as const }} />;
}
