// The landing showcase, as the page frame sees it. The landing's code (and the
// splat viewer behind it) is a chunk of its own, fetched as soon as this module
// runs, so the first bundle stays small.
import { onDemandView } from '../shared/on-demand-view';

export const landingView = onDemandView(() => import('./LandingExperience').then((m) => m.LandingExperience));
void landingView.load();
export type { LandingExperienceProps } from './LandingExperience';
export { SCENES, DWELL_MS, type ShowcaseScene } from './scenes';
export { sceneFile } from './scene-file';
