// Development pages only: choose the service source and type any address.
import { useEffect, useState, type FormEvent } from 'react';
import { EXAMPLE_SERVICE_ADDRESS } from '../../service/build-settings';
import { useStore } from '../store';
import {
  SERVICE_SOURCES,
  applyServiceAddress,
  checkService,
  selectServiceSource,
  serviceConnectionStore,
  type ServiceSource,
} from './service-connection';

const SOURCES: ServiceSource[] = ['beam', 'local'];
const HEALTH_COLOUR = { ok: '#299d66', fail: '#b77738' } as const;

export function DevSettings({ developing }: { developing: boolean }) {
  const connection = useStore(serviceConnectionStore);
  const [typed, setTyped] = useState(connection.address);
  const [problem, setProblem] = useState('');

  useEffect(() => {
    setTyped(connection.address);
    setProblem('');
  }, [connection.address, connection.source]);

  const apply = (event: FormEvent) => {
    event.preventDefault();
    try {
      applyServiceAddress(typed);
    } catch (e) {
      setProblem((e as Error)?.message || '地址格式不正确');
    }
  };
  const colour = connection.health === 'ok' || connection.health === 'fail' ? HEALTH_COLOUR[connection.health] : undefined;

  return (
    <details className="dev-settings">
      <summary>本地开发 · 高级设置</summary>
      <section aria-label="本地开发设置">
        <div className="dev-head">
          <h3>开发服务</h3>
          <span style={{ color: colour }}>{(connection.health === 'ok' && connection.device) || '未连接'}</span>
        </div>
        <div className="source-cards" role="radiogroup" aria-label="服务来源">
          {SOURCES.map((source) => (
            <button
              key={source}
              type="button"
              role="radio"
              aria-checked={connection.source === source}
              disabled={developing}
              onClick={() => selectServiceSource(source)}
            >
              <strong>{SERVICE_SOURCES[source].name}</strong>
              <small>{SERVICE_SOURCES[source].subtitle}</small>
            </button>
          ))}
        </div>
        <form onSubmit={apply}>
          <label htmlFor="dev-service-address">服务地址</label>
          <input
            id="dev-service-address"
            value={typed}
            onChange={(e) => setTyped(e.target.value)}
            placeholder={connection.source === 'local' ? 'https://你的服务地址' : EXAMPLE_SERVICE_ADDRESS}
            disabled={developing}
          />
          <button type="submit" disabled={developing}>
            应用
          </button>
          <button
            type="button"
            aria-label="重新连接服务"
            disabled={developing || connection.health === 'checking' || !connection.address}
            onClick={() => void checkService()}
          >
            ↻
          </button>
          {problem && <p className="field-problem">{problem}</p>}
        </form>
        <p className="dev-note">{developing ? '当前显影期间已锁定服务。' : '这些设置只在本地开发页面显示。'}</p>
      </section>
    </details>
  );
}
