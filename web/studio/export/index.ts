export { ExportCard } from './ExportCard';
