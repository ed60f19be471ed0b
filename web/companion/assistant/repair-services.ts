// The page's services behind the repairs.
import { autoRenderTier, renderChoice, setRenderChoice } from '../../shared/tiers';
import { forceWorldRelay, WORLD_CACHE } from '../../world';
import { runRepairWith, type RepairFix, type RepairServices } from './repairs';

const RELOAD_DELAY_MS = 300;

export const pageRepairServices: RepairServices = {
  dispatch: (eventName) => window.dispatchEvent(new Event(eventName)),
  forceWorldRelay,
  async deleteWorldCache() {
    try {
      if (!('caches' in window)) return false;
      await caches.delete(WORLD_CACHE);
      return true;
    } catch {
      return false;
    }
  },
  renderChoice,
  setRenderChoice,
  autoTier: autoRenderTier,
  reloadSoon: () => void setTimeout(() => location.reload(), RELOAD_DELAY_MS),
};

export const runRepair = (fix: RepairFix) => runRepairWith(fix, pageRepairServices);
