// Photo intake: acceptance, reading, re-encoding, EXIF facts and their display.
export type { PhotoFacts } from './photo-facts';
export { isAcceptablePhoto, MAX_PHOTO_BYTES, MESSAGE_NOT_ACCEPTABLE } from './accept';
export { readPhoto, MESSAGE_UNREADABLE, type ReadProgress } from './read-photo';
export { preparePhoto, encodingScales, jpegName, MESSAGE_CANNOT_COMPRESS, type PreparedPhoto } from './prepare-photo';
export { readPhotoFacts, photoFactsFromBytes } from './exif';
export { reverseGeocode } from './geocode';
export { photoFactsRows, formatCamera, formatCoordinates, formatExposure, formatSettings, type FactsRow } from './facts-rows';
export { PhotoDropZone, type PhotoDropZoneProps } from './PhotoDropZone';
export { PhotoFactsList, type PhotoFactsListProps, type FactsWork } from './PhotoFactsList';
