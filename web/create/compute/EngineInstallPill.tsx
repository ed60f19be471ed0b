// The navigation bar's small button while the local engine installs in the
// background; it opens the create page.
import '../create.css';
import { useStore } from '../store';
import { engineStatusStore } from './engine-status';
import { progressPercent } from './install-progress';

export function EngineInstallPill({ onOpen }: { onOpen: () => void }) {
  const engine = useStore(engineStatusStore);
  if (engine.phase !== 'installing') return null;
  const record = engine.install;
  const tooltip = record?.label ? [record.label, record.detail].filter(Boolean).join(' · ') : '正在准备安装本机引擎';
  return (
    <button type="button" className="engine-install-pill" title={tooltip} onClick={onOpen}>
      本机引擎 {progressPercent(record)}%
    </button>
  );
}
