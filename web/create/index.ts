// The create page: compute selection, photo intake and the development of a scene.
export { CreatePage } from './CreatePage';
export { completeDevelopment } from './develop/develop-result';
export { scheduleEngineSupervision } from './compute/engine-runtime';
export { EngineInstallPill } from './compute/EngineInstallPill';
export { useWorldOffered } from './compute/use-world-offered';
