// Radio group drawn as glass segments with a liquid thumb.
import { useRef, type KeyboardEvent } from 'react';
import { GlassBackdrop, BAR_LOOK } from './glass/GlassBackdrop';
import type { IndicatorTuning } from './liquid-indicator';
import { selectByArrowKey, useLiquidIndicator } from './use-liquid-indicator';
import './glass.css';

export interface SegmentOption<V extends string = string> {
  value: V;
  label: string;
  title?: string;
  disabled?: boolean;
  sub?: string;
}

interface Props<V extends string> {
  options: readonly SegmentOption<V>[];
  value: V;
  onChange: (value: V) => void;
  label: string;
  size?: 'sm' | 'md';
  disabled?: boolean;
  title?: string;
  className?: string;
}

const TUNING: IndicatorTuning = {
  dragThreshold: 4,
  inset: 4,
  liftCap: 0.85,
  liftDistance: 60,
  pillFade: 0.9,
  lensGrowX: 0.1,
  lensGrowY: 0.26,
  pressedScale: 1.08,
};
const CORNER_RADIUS = { sm: 10, md: 14 };
const HEIGHT = { sm: 30, md: 46 };

const NEXT_KEYS: Record<string, 1 | -1> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

export function SegmentedControl<V extends string>({
  options,
  value,
  onChange,
  label,
  size = 'sm',
  disabled = false,
  title,
  className,
}: Props<V>) {
  const rootRef = useRef<HTMLDivElement>(null);
  const preview = useLiquidIndicator(rootRef, TUNING, value, (v) => onChange(v as V), disabled);
  const radius = CORNER_RADIUS[size];
  const height = HEIGHT[size];

  const onKeyDown = (e: KeyboardEvent) => {
    if (!disabled) selectByArrowKey(e, rootRef.current, options, value, (key) => NEXT_KEYS[key], onChange);
  };

  return (
    <div
      ref={rootRef}
      className={`lg-segmented lg-glass ${className ?? ''}`}
      data-size={size}
      role="radiogroup"
      aria-label={label}
      aria-disabled={disabled || undefined}
      title={title}
      onKeyDown={onKeyDown}
    >
      <GlassBackdrop map={{ kind: 'bar', radius }} {...BAR_LOOK} />
      <span className="lg-pill" data-liquid-pill aria-hidden="true" />
      <span className="lg-lens" data-liquid-lens aria-hidden="true">
        <GlassBackdrop
          map={{ kind: 'lens', radius, magnification: 1.14, bend: Math.min(0.16 * height, 9), bezel: Math.min(0.36 * height, radius + 4) }}
          blur={0.3}
          saturate={1.5}
          brightness={1.05}
          dispersion={[0.985, 1, 1.015]}
        />
      </span>
      {options.map((option) => {
        const checked = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            className="lg-segment"
            data-liquid-item
            data-value={option.value}
            data-preview={preview === option.value || undefined}
            role="radio"
            aria-checked={checked}
            tabIndex={checked ? 0 : -1}
            title={option.title}
            disabled={disabled || option.disabled}
            onClick={() => !checked && onChange(option.value)}
          >
            <span className="lg-segment-label">{option.label}</span>
            {size === 'md' && option.sub && <span className="lg-segment-sub">{option.sub}</span>}
          </button>
        );
      })}
    </div>
  );
}
