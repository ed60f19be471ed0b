// The five tabs of the page.
import type { TabItem } from '../ui/LiquidTabBar';
import { CreateIcon, CubeIcon, HomeIcon, PhotosIcon, WandIcon } from './icons';
import type { PageId } from '../shared/page-store';

export const TABS: readonly (TabItem & { value: PageId })[] = [
  { value: 'home', label: '概览', icon: <HomeIcon /> },
  { value: 'create', label: '创作', icon: <CreateIcon /> },
  { value: 'studio', label: '工作室', icon: <CubeIcon /> },
  { value: 'enhance', label: '修图', icon: <WandIcon /> },
  { value: 'gallery', label: '作品库', icon: <PhotosIcon /> },
];
