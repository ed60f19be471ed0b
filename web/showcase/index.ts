// The landing showcase, as the page frame sees it.
export { LandingExperience, type LandingExperienceProps } from './LandingExperience';
export { SCENES, DWELL_MS, type ShowcaseScene } from './scenes';
