// The tabs the assistant may name, with the labels the page shows.
export type TabId = 'home' | 'create' | 'studio' | 'enhance' | 'gallery';

export const TAB_LABELS: Record<TabId, string> = {
  home: '概览',
  create: '创作',
  studio: '工作室',
  enhance: '修图',
  gallery: '作品库',
};

export const isTabId = (value: unknown): value is TabId => typeof value === 'string' && Object.hasOwn(TAB_LABELS, value);
