// One line telling where photos go and whether the cloud service answers.
import { useStore } from '../store';
import { checkService, serviceConnectionStore, type CloudHealth } from './service-connection';

function statusText(local: boolean, developing: boolean, health: CloudHealth): string {
  if (local) return developing ? '照片正在本机显卡上重建' : '本机显卡已选用 · 云端仅用于修图与助手';
  if (developing) return '照片正在云端重建';
  switch (health) {
    case 'ok':
      return '云端服务已就绪';
    case 'checking':
      return '正在连接云端服务';
    case 'fail':
      return '云端暂未连接，请稍后重试';
    default:
      return '正在检查云端服务';
  }
}

export function ServiceStatusLine({ local, developing }: { local: boolean; developing: boolean }) {
  const { health } = useStore(serviceConnectionStore);
  const look = local || health === 'ok' ? 'ready' : health === 'checking' ? 'busy' : 'waiting';
  return (
    <div className="service-status" data-look={look}>
      <span className="status-dot" aria-hidden="true" />
      <span role="status">{statusText(local, developing, health)}</span>
      {health === 'fail' && !local ? (
        <button type="button" disabled={developing} onClick={() => void checkService()}>
          重新连接 ↻
        </button>
      ) : (
        <small className="service-caption">READY WHEN YOU ARE</small>
      )}
    </div>
  );
}
