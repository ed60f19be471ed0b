// Photo intake: acceptance, reading and re-encoding of the chosen photo.
export { isAcceptablePhoto, MAX_PHOTO_BYTES, MESSAGE_NOT_ACCEPTABLE } from './accept';
export { readPhoto, MESSAGE_UNREADABLE, type ReadProgress } from './read-photo';
export { preparePhoto, encodingScales, jpegName, MESSAGE_CANNOT_COMPRESS, type PreparedPhoto } from './prepare-photo';
export { PhotoDropZone, type PhotoDropZoneProps } from './PhotoDropZone';
