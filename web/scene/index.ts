export { downloadScene, type DownloadEntry } from './download';
export { fetchJobFile, type FetchJobFileOptions } from './job-file';
export { unpackSceneContainer, hasContainerMagic } from './container';
export { CONTAINER_TYPE, DEFAULT_TIMINGS, type DownloadOptions, type DownloadProgress, type DownloadTimings, type ProgressListener } from './types';
