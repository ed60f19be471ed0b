// The mascot ziv: figure, speech bubble and chat panel.
import type { PageId } from '../shared/page-store';

export interface CompanionProps {
  page: PageId;
  active: boolean;
  visionEnabled: boolean;
  onNavigate: (page: PageId) => void;
}

export function WhaleCompanion(_props: CompanionProps) {
  return null;
}
