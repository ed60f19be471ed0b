import { useLayoutEffect, useRef, type KeyboardEvent } from 'react';
import { moveById, totalLabel } from '../moves';
import { play, snapshot, type FlipSnapshot } from './chip-flip';
import type { Rig } from './use-rig';

interface Props {
  rig: Rig;
  ready: boolean;
  exporting: boolean;
  reducedMotion: boolean;
}

export function SequenceCard({ rig, ready, exporting, reducedMotion }: Props) {
  const { sequence, leaving, seqPreview, shots } = rig;
  const field = useRef<HTMLDivElement>(null);
  const before = useRef<FlipSnapshot | null>(null);
  const order = sequence.map((c) => c.k).join(',');

  // Remember the layout before each change of the chip list, animate after it.
  useLayoutEffect(() => {
    const el = field.current;
    if (!el) return;
    if (before.current && !reducedMotion) play(el, before.current);
    before.current = snapshot(el);
  }, [order, reducedMotion]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || exporting) return;
    if (e.key !== 'Backspace' && e.key !== 'Delete') return;
    e.preventDefault();
    rig.removeLast();
  };

  return (
    <section className="rig-card sequence-card">
      <header className="rig-card-title">
        <h3>
          运镜序列 <small>把多段运镜串成一条时间轴</small>
        </h3>
      </header>
      <div
        ref={field}
        className="sequence-field"
        role="group"
        aria-label="运镜序列，按退格删除最后一段"
        tabIndex={sequence.length ? 0 : -1}
        onKeyDown={onKeyDown}
      >
        {sequence.length === 0 && <p className="sequence-empty">还没有片段，在上方勾选运镜后点「加入序列」</p>}
        {sequence.map((chip, i) => {
          const name = moveById(chip.p).name;
          const isLeaving = leaving.has(chip.k);
          return (
            <span
              key={chip.k}
              className="sequence-chip"
              data-flip={chip.k}
              data-leaving={isLeaving || undefined}
              onAnimationEnd={(e) => {
                if (isLeaving && e.target === e.currentTarget) rig.drop(chip.k);
              }}
            >
              <span className="chip-index">{i + 1}</span>
              {name}
              <button type="button" aria-label={`移除 ${name}`} disabled={exporting || isLeaving} onClick={() => rig.removeChip(chip.k)}>
                ×
              </button>
            </span>
          );
        })}
      </div>
      <div className="sequence-actions">
        {sequence.length > 0 ? (
          <>
            <button type="button" className="rig-primary" disabled={!ready || exporting} onClick={rig.toggleSequencePreview}>
              {seqPreview ? '■ 停止预览' : '▶ 预览序列'}
            </button>
            <button type="button" className="rig-quiet" disabled={exporting} onClick={rig.clearSequence}>
              清空
            </button>
          </>
        ) : (
          <p className="rig-hint">勾选运镜，点「加入序列」开始编排</p>
        )}
        {shots.length > 0 && <p className="sequence-total">{totalLabel(shots)}</p>}
      </div>
    </section>
  );
}
