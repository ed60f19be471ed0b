// The speech bubble: one at a time, hiding itself after its time unless the
// pointer rests on it.
import { useCallback, useEffect, useRef, useState } from 'react';

export interface BubbleAction {
  label: string;
  run(): void;
}

export interface Bubble {
  id: number;
  text: string;
  actions: BubbleAction[];
}

export const BUBBLE_MS = 9000;
const LINGER_MS = 8000;

export function useBubble() {
  const [bubble, setBubble] = useState<Bubble | null>(null);
  const timer = useRef(0);
  const counter = useRef(0);

  const hideAfter = useCallback((ms: number) => {
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setBubble(null), ms);
  }, []);

  const show = useCallback(
    (text: string, actions: BubbleAction[] = [], ms = BUBBLE_MS) => {
      counter.current += 1;
      setBubble({ id: counter.current, text, actions });
      hideAfter(ms);
    },
    [hideAfter],
  );

  const hide = useCallback(() => {
    window.clearTimeout(timer.current);
    setBubble(null);
  }, []);

  /** Follows the typing of a reply that is already shown. */
  const retext = useCallback((text: string) => setBubble((current) => (current ? { ...current, text } : current)), []);

  useEffect(() => () => window.clearTimeout(timer.current), []);

  return {
    bubble,
    show,
    hide,
    retext,
    /** Shows the current bubble for `ms` from now. */
    keep: hideAfter,
    hold: () => window.clearTimeout(timer.current),
    release: () => hideAfter(LINGER_MS),
  };
}
