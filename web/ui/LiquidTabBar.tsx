// Glass tab bar with a liquid selection pill; "bar" in the navigation bar,
// "dock" at the bottom of narrow windows.
import { useRef, type KeyboardEvent, type ReactNode } from 'react';
import { GlassBackdrop, BAR_LOOK, LENS_LOOK } from './glass/GlassBackdrop';
import type { IndicatorTuning } from './liquid-indicator';
import { selectByArrowKey, useLiquidIndicator } from './use-liquid-indicator';
import './glass.css';

export interface TabItem {
  value: string;
  label: string;
  icon?: ReactNode;
  title?: string;
  disabled?: boolean;
}

interface Props {
  items: readonly TabItem[];
  value: string;
  onChange: (value: string) => void;
  label: string;
  variant?: 'bar' | 'dock';
  /** Buttons carry aria-current="page" instead of tab roles. */
  navigation?: boolean;
  tone?: 'dark';
  className?: string;
}

const INSETS = { bar: 4, dock: 5 };
const SIDEWAYS_KEYS: Record<string, 1 | -1> = { ArrowRight: 1, ArrowLeft: -1 };
const tuningFor = (inset: number): IndicatorTuning => ({
  dragThreshold: 5,
  inset,
  liftCap: 0.9,
  liftDistance: 70,
  pillFade: 1,
  lensGrowX: 0.16,
  lensGrowY: 0.36,
  pressedScale: 1,
});
const TUNING = { bar: tuningFor(INSETS.bar), dock: tuningFor(INSETS.dock) };

export function LiquidTabBar({ items, value, onChange, label, variant = 'bar', navigation, tone, className }: Props) {
  const rootRef = useRef<HTMLDivElement>(null);
  const preview = useLiquidIndicator(rootRef, TUNING[variant], value, onChange);

  const onKeyDown = (e: KeyboardEvent) => selectByArrowKey(e, rootRef.current, items, value, (key) => SIDEWAYS_KEYS[key], onChange);

  return (
    <div
      ref={rootRef}
      className={`lg-tabbar lg-glass ${className ?? ''}`}
      data-variant={variant}
      data-tone={tone}
      role={navigation ? 'navigation' : 'tablist'}
      aria-label={label}
      onKeyDown={onKeyDown}
    >
      <GlassBackdrop map={{ kind: 'bar' }} {...BAR_LOOK} />
      <span className="lg-pill" data-liquid-pill aria-hidden="true" />
      <span className="lg-lens" data-liquid-lens aria-hidden="true">
        <GlassBackdrop map={{ kind: 'lens', magnification: 1.2 }} {...LENS_LOOK} />
      </span>
      {items.map((item) => {
        const selected = item.value === value;
        return (
          <button
            key={item.value}
            type="button"
            className="lg-tab"
            data-liquid-item
            data-value={item.value}
            data-preview={preview === item.value || undefined}
            role={navigation ? undefined : 'tab'}
            aria-selected={navigation ? undefined : selected}
            aria-current={navigation && selected ? 'page' : undefined}
            tabIndex={selected ? 0 : -1}
            title={item.title}
            disabled={item.disabled}
            onClick={() => !selected && onChange(item.value)}
          >
            {item.icon && <span className="lg-tab-icon">{item.icon}</span>}
            <span className="lg-tab-label">{item.label}</span>
          </button>
        );
      })}
    </div>
  );
}
