// The works library: records and stored files of developed scenes, the
// desktop works-folder mirror, and the library page's pieces.
export * from './work-record';
export {
  CHANGE_EVENT,
  listWorks,
  subscribeWorks,
  setFavourite,
  setWorkPhoto,
  deleteWork,
  getWorkAsset,
  loadStoredScene,
  type StoredScene,
} from './store';
export { saveWork, recordWork, storeWorkAsset, cacheErrorText, type SaveOptions } from './save-work';
export { saveWorkFile, openWorksFolder } from './works-folder';
export { cacheStateLabel } from './labels';
export { openWork, restoreFullScene, onStudioSceneLoaded, replaceCurrentWork } from './open-work';
export { LibraryPage } from './LibraryPage';
export { WorkThumbnail } from './WorkThumbnail';
export { WorkSaveStatus } from './WorkSaveStatus';
export { DiscShelf, type DiscShelfProps, type DiscWork } from './DiscShelf';
