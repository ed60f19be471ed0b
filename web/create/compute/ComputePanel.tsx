// The compute switch of the create page: the own GPU or the cloud, with the
// engine's state and, below it, the installation card.
import { SegmentedControl, type SegmentOption } from '../../ui/SegmentedControl';
import { useStore } from '../store';
import { computeChoiceStore, setComputeChoice, type ComputeChoice } from './compute-choice';
import { displayDeviceName } from './device-name';
import { engineStatusStore, isInstallPhase, type EngineStatus } from './engine-status';
import { InstallCard } from './InstallCard';

function localSubtitle(engine: EngineStatus): string {
  switch (engine.phase) {
    case 'ready':
      return engine.device ? displayDeviceName(engine.device) : '已就绪';
    case 'loading':
      return '正在载入模型';
    case 'pending':
    case 'starting':
      return '正在启动';
    case 'installing':
      return '正在后台安装';
    case 'install-paused':
    case 'install-error':
      return '未安装本机引擎';
    default:
      return '暂不可用';
  }
}

export function ComputePanel({ locked }: { locked: boolean }) {
  const engine = useStore(engineStatusStore);
  const choice = useStore(computeChoiceStore);
  const selectable = engine.phase !== 'error' && !isInstallPhase(engine.phase);
  const shown: ComputeChoice = selectable ? choice : 'cloud';
  const options: SegmentOption<ComputeChoice>[] = [
    { value: 'local', label: '本机显卡', sub: localSubtitle(engine), disabled: !selectable },
    { value: 'cloud', label: '云端', sub: '参考重建服务 · CPU' },
  ];
  return (
    <section className="compute-panel" aria-label="算力">
      <div className="compute-head">
        <h2>算力</h2>
        <p>{shown === 'local' ? '照片在这台电脑上处理，太慢或出错时自动改用云端' : '照片上传到云端处理'}</p>
      </div>
      <div className="compute-switch">
        <SegmentedControl options={options} value={shown} onChange={setComputeChoice} label="算力" size="md" disabled={locked} />
      </div>
      {engine.phase === 'error' && (
        <p className="compute-note">
          本机显卡引擎没有启动成功，暂时使用云端。
          {engine.message && `原因：${engine.message.slice(0, 160)}`}
        </p>
      )}
      <InstallCard engine={engine} />
    </section>
  );
}
