// The landing showcase, as the page frame sees it. The landing's code (and the
// splat viewer behind it) is a chunk of its own, fetched as soon as this module
// runs, so the first bundle stays small.
import { lazy } from 'react';

const landingModule = import('./LandingExperience');

export const LandingExperience = lazy(() => landingModule.then((m) => ({ default: m.LandingExperience })));
export type { LandingExperienceProps } from './LandingExperience';
export { SCENES, DWELL_MS, type ShowcaseScene } from './scenes';
export { sceneFile } from './scene-file';
