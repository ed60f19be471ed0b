export { SculptureCard } from './SculptureCard';
export { LineSculpture, type LineSculptureProps } from './LineSculpture';
export { SculptureShowcase, type SculptureShowcaseProps } from './SculptureShowcase';
