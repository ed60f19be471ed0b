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
export { saveWork, storeWorkAsset, cacheErrorText, type SaveOptions } from './save-work';
export { saveWorkFile, openWorksFolder } from './works-folder';
export { cacheStateLabel } from './labels';
