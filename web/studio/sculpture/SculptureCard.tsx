import { useCallback } from 'react';
import type { StudioHandle } from '../StudioViewer';
import { SculptureOverlay } from './SculptureOverlay';
import { useSculpture, type CardState } from './use-sculpture';
import './sculpture.css';

const HINT = '在本机完成，约 10 秒；取景时画面会短暂跳动。';

function buttonLabel(state: CardState, hasResult: boolean): string {
  if (state.kind === 'capture') return '正在取景…';
  if (state.kind === 'build') return `正在铺线 ${Math.round(state.progress * 100)}%`;
  return hasResult ? '重新生成' : '生成线雕';
}

/** The studio's line-sculpture card and the overlay it opens. */
export function SculptureCard({ studio }: { studio: StudioHandle }) {
  const { state, result, open, setOpen, generate } = useSculpture(studio);
  const running = state.kind === 'capture' || state.kind === 'build';
  const closeOverlay = useCallback(() => setOpen(false), [setOpen]);
  return (
    <section className="rig-card sculpture-card" data-state={state.kind}>
      <header className="rig-card-title">
        <h3>
          线雕 <small>把这个场景做成一团线，只在三个角度拼回画面</small>
        </h3>
      </header>
      <div className="sculpture-actions">
        <button
          type="button"
          className="rig-primary sculpture-button"
          disabled={!studio.ready || studio.exporting || running}
          onClick={() => void generate()}
        >
          {buttonLabel(state, !!result)}
        </button>
        {result && !running && (
          <button type="button" className="rig-quiet" onClick={() => setOpen(true)}>
            打开
          </button>
        )}
      </div>
      {state.kind === 'error' ? (
        <p className="sculpture-error" role="alert">
          {state.message}
        </p>
      ) : (
        <p className="rig-hint">{HINT}</p>
      )}
      {open && result && <SculptureOverlay sculpture={result} onClose={closeOverlay} />}
    </section>
  );
}
