// React glue for LiquidIndicator: keeps it pointed at the current value and
// reports the previewed item while pressed or dragged.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { LiquidIndicator, type IndicatorTuning } from './liquid-indicator';

export function useLiquidIndicator(
  rootRef: React.RefObject<HTMLElement | null>,
  tuning: IndicatorTuning,
  value: string,
  onChange: (value: string) => void,
  disabled = false,
): string | undefined {
  const [preview, setPreview] = useState<string | undefined>();
  const indicator = useRef<LiquidIndicator | undefined>(undefined);
  const latest = useRef({ onChange, disabled });
  latest.current = { onChange, disabled };

  useLayoutEffect(() => {
    const root = rootRef.current;
    if (!root) return;
    const created = new LiquidIndicator(
      root,
      tuning,
      setPreview,
      (v) => latest.current.onChange(v),
      () => latest.current.disabled,
    );
    indicator.current = created;
    return () => created.destroy();
  }, [rootRef, tuning]);

  useLayoutEffect(() => indicator.current?.select(value), [value]);
  useEffect(() => {
    // fonts and late layout can move buttons after the first paint
    document.fonts?.ready.then(() => indicator.current?.select(value), () => undefined);
  }, [value]);
  return preview;
}

/** The next enabled value in a direction, wrapping around; undefined when none. */
export function stepValue(
  items: readonly { value: string; disabled?: boolean }[],
  value: string,
  direction: 1 | -1,
): string | undefined {
  const start = items.findIndex((i) => i.value === value);
  for (let n = 1; n <= items.length; n++) {
    const item = items[(start + direction * n + items.length * n) % items.length];
    if (!item.disabled) return item.value === value ? undefined : item.value;
  }
  return undefined;
}

/**
 * Moves the selection with arrow keys: `directionOf` maps a key to a step,
 * the next enabled value is chosen and its button focused.
 */
export function selectByArrowKey<V extends string>(
  e: KeyboardEvent,
  root: HTMLElement | null,
  items: readonly { value: V; disabled?: boolean }[],
  value: V,
  directionOf: (key: string) => 1 | -1 | undefined,
  onChange: (value: V) => void,
): void {
  const direction = directionOf(e.key);
  if (!direction) return;
  const next = stepValue(items, value, direction) as V | undefined;
  if (!next) return;
  e.preventDefault();
  onChange(next);
  root?.querySelector<HTMLElement>(`[data-value="${CSS.escape(next)}"]`)?.focus();
}
