import { useRef, type ReactNode } from 'react';
import { MOVES, moveById } from '../moves';
import type { Rig } from './use-rig';

interface Props {
  rig: Rig;
  ready: boolean;
  exporting: boolean;
  quality: ReactNode;
}

/** Count badge re-created on every change, marked with the direction of the change. */
function CountBadge({ count }: { count: number }) {
  const previous = useRef(count);
  const direction = count >= previous.current ? 'up' : 'down';
  previous.current = count;
  return (
    <span key={count} className="rig-badge" data-dir={direction} data-zero={count === 0 || undefined} aria-label={`已勾选 ${count} 种`}>
      {count}
    </span>
  );
}

export function MoveCard({ rig, ready, exporting, quality }: Props) {
  const locked = !ready || exporting;
  const { ticked, live, seqPreview } = rig;
  return (
    <section className="rig-card move-card">
      <header className="rig-card-title">
        <h3>
          运镜 <small>可多选，勾上即预览</small>
        </h3>
        {quality}
      </header>
      <div className="move-tags">
        <button
          type="button"
          className="move-free"
          data-active={(live === 'free' && !seqPreview) || undefined}
          disabled={locked}
          onClick={() => rig.preview('free')}
        >
          自由
        </button>
        {MOVES.map((m) => (
          <button
            key={m.id}
            type="button"
            className="move-tag"
            aria-pressed={ticked.includes(m.id)}
            data-live={(live === m.id && !seqPreview) || undefined}
            data-move={m.id}
            disabled={locked}
            onClick={() => rig.toggleMove(m.id)}
          >
            <span className="move-check" aria-hidden="true">✓</span>
            {m.name}
          </button>
        ))}
      </div>
      <div className="move-actions">
        <button
          type="button"
          className="rig-primary"
          title="按勾选顺序追加到运镜序列末尾"
          disabled={locked || ticked.length === 0}
          onClick={rig.appendTicked}
        >
          加入序列 <CountBadge count={ticked.length} />
        </button>
        {ticked.length > 0 && (
          <button type="button" className="rig-quiet" disabled={exporting} onClick={rig.clearTicked}>
            清除勾选
          </button>
        )}
        <p className="rig-hint">
          {ticked.length ? `已勾选：${ticked.map((id) => moveById(id).name).join(' → ')}` : '勾选一种或多种运镜'}
        </p>
      </div>
    </section>
  );
}
