export { downloadScene, type DownloadEntry } from './download';
export { unpackSceneContainer, hasContainerMagic } from './container';
export { CONTAINER_TYPE, DEFAULT_TIMINGS, type DownloadOptions, type DownloadProgress, type DownloadTimings, type ProgressListener } from './types';
