// Render quality tiers and device capability, shared by every renderer.
export * from './render-choice';
export * from './device';
export * from './profile';
export * from './refresh-rate';
export * from './governor';
export * from './profile-governor';
export * from './activity';
export * from './capability';
export * from './zoom';
export { useRenderChoice } from './use-render-choice';
