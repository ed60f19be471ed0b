// Photo facts: the EXIF facts of a photo, read once and kept with the work, and their display.
export type { PhotoFacts } from './photo-facts';
export { readPhotoFacts, photoFactsFromBytes } from './exif';
export { reverseGeocode } from './geocode';
export { photoFactsRows, formatCamera, formatCoordinates, formatExposure, formatSettings, type FactsRow } from './facts-rows';
export { PhotoFactsList, type PhotoFactsListProps, type FactsWork } from './PhotoFactsList';
