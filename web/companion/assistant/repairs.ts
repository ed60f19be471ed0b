// The repairs a reply may propose: what each is called, whether it asks
// first, and what it does through the page's own services.
import { RENDER_TIERS, TIER_LABELS, type RenderChoice, type RenderTier } from '../../shared/tiers/render-choice';

export type RepairFix = 'refresh_scene' | 'world_relay' | 'clear_world_cache' | 'quality_down' | 'quality_auto' | 'open_check' | 'reload_page';

export interface RepairServices {
  dispatch(eventName: string): void;
  forceWorldRelay(): void;
  /** Deletes the world file cache; false when the browser refuses. */
  deleteWorldCache(): Promise<boolean>;
  renderChoice(): RenderChoice;
  setRenderChoice(choice: RenderChoice): void;
  autoTier(): RenderTier;
  reloadSoon(): void;
}

interface Repair {
  label: string;
  asksFirst: boolean;
  run(services: RepairServices): Promise<string> | string;
}

export const REPAIRS: Record<RepairFix, Repair> = {
  refresh_scene: {
    label: '刷新作品链接并重新载入场景',
    asksFirst: false,
    run: (s) => (s.dispatch('nelva-repair-scene'), '已重新获取作品链接，场景正在重新载入'),
  },
  world_relay: {
    label: '世界文件改走本站中转',
    asksFirst: false,
    run: (s) => (s.forceWorldRelay(), '世界文件已改走本站中转，重新点「走进世界」即可'),
  },
  clear_world_cache: {
    label: '清除已缓存的世界文件',
    asksFirst: true,
    run: async (s) => ((await s.deleteWorldCache()) ? '已清除缓存的世界文件，下次进入会重新下载' : '这个浏览器不允许清理缓存，可以换个浏览器试试'),
  },
  quality_down: { label: '画质降一档', asksFirst: true, run: lowerQuality },
  quality_auto: {
    label: '画质恢复自动',
    asksFirst: false,
    run: (s) => (s.setRenderChoice('auto'), '画质已恢复自动'),
  },
  open_check: {
    label: '打开自检面板',
    asksFirst: false,
    run: (s) => (s.dispatch('nelva-open-check'), '已打开自检面板'),
  },
  reload_page: {
    label: '重新载入页面',
    asksFirst: true,
    run: (s) => (s.reloadSoon(), '正在重新载入页面'),
  },
};

export const isRepairFix = (fix: unknown): fix is RepairFix => typeof fix === 'string' && Object.hasOwn(REPAIRS, fix);

function lowerQuality(services: RepairServices): string {
  const choice = services.renderChoice();
  const tier = choice === 'auto' ? services.autoTier() : choice;
  const lower = RENDER_TIERS[RENDER_TIERS.indexOf(tier) + 1];
  if (!lower) return `画质已经是最低的「${TIER_LABELS[tier]}」`;
  services.setRenderChoice(lower);
  return `画质已从「${TIER_LABELS[tier]}」降到「${TIER_LABELS[lower]}」，随时可以在画质菜单改回`;
}

export async function runRepairWith(fix: RepairFix, services: RepairServices): Promise<string> {
  return REPAIRS[fix].run(services);
}
