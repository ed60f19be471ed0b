import type { CSSProperties } from 'react';
import { DEFAULT_LOOK, isDefaultLook, LOOK_SLIDERS, type LookSettings } from '../look/look';

interface Props {
  look: LookSettings;
  onChange(change: Partial<LookSettings>): void;
  ready: boolean;
  exporting: boolean;
}

export function LookCard({ look, onChange, ready, exporting }: Props) {
  return (
    <section className="rig-card look-card">
      <header className="rig-card-title">
        <h3>
          画面效果 <small>实时生效，导出视频也会带上</small>
        </h3>
        <button type="button" className="rig-quiet" disabled={exporting || isDefaultLook(look)} onClick={() => onChange(DEFAULT_LOOK)}>
          恢复默认
        </button>
      </header>
      {LOOK_SLIDERS.map((s) => {
        const value = look[s.key];
        const fill = `${((value - s.min) / (s.max - s.min)) * 100}%`;
        return (
          <label key={s.key} className="look-row" title={s.hint}>
            <span className="look-label">{s.label}</span>
            <input
              type="range"
              min={s.min}
              max={s.max}
              step={s.step}
              value={value}
              disabled={!ready || exporting}
              style={{ '--fill': fill } as CSSProperties}
              onChange={(e) => onChange({ [s.key]: Number(e.target.value) })}
              onDoubleClick={() => onChange({ [s.key]: s.def })}
            />
            <output className="look-value">{s.display(value)}</output>
          </label>
        );
      })}
      <p className="rig-hint">粒子看着稀疏时把「粒子大小」调到 1.2–1.5×，缝隙会被填上；双击滑块回到默认值。</p>
    </section>
  );
}
