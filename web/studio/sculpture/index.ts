export { SculptureCard } from './SculptureCard';
export { LineSculpture, type LineSculptureProps } from './LineSculpture';
