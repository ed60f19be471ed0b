// Two-way pill switch (for example "3D 实时" / "运镜视频").
import type { KeyboardEvent } from 'react';
import './glass.css';

export interface PillOption<I extends string = string> {
  id: I;
  label: string;
  sub?: string;
}

interface Props<I extends string> {
  options: readonly [PillOption<I>, PillOption<I>];
  value: I;
  onChange: (id: I) => void;
  tone?: 'light' | 'dark';
  size?: 'sm' | 'md' | 'lg';
  label?: string;
}

export function PillToggle<I extends string>({ options, value, onChange, tone = 'light', size = 'md', label }: Props<I>) {
  const index = Math.max(0, options.findIndex((o) => o.id === value));
  const onKeyDown = (e: KeyboardEvent) => {
    const target = e.key === 'ArrowRight' ? options[1] : e.key === 'ArrowLeft' ? options[0] : undefined;
    if (!target || target.id === value) return;
    e.preventDefault();
    onChange(target.id);
  };
  return (
    <div className="lg-pill-toggle" data-tone={tone} data-size={size} data-index={index} role="radiogroup" aria-label={label} onKeyDown={onKeyDown}>
      <span className="lg-pill-toggle-thumb" aria-hidden="true" />
      {options.map((option, i) => (
        <button
          key={option.id}
          type="button"
          role="radio"
          aria-checked={i === index}
          tabIndex={i === index ? 0 : -1}
          onClick={() => i !== index && onChange(option.id)}
        >
          <span className="lg-pill-toggle-label">{option.label}</span>
          {option.sub && <span className="lg-pill-toggle-sub">{option.sub}</span>}
        </button>
      ))}
    </div>
  );
}
