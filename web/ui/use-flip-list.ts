// Runs the FLIP list animation around every render of a list.
import { useLayoutEffect, useRef } from 'react';
import { captureFlip, playFlip, type FlipSnapshot } from './flip-list';

export function useFlipList(
  containerRef: React.RefObject<HTMLElement | null>,
  frameRef?: React.RefObject<HTMLElement | null>,
): void {
  const snapshot = useRef<FlipSnapshot | undefined>(undefined);
  // After each commit: animate from the previous layout, then remember this one.
  useLayoutEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    if (snapshot.current) playFlip(container, snapshot.current, frameRef?.current);
    snapshot.current = captureFlip(container, frameRef?.current);
  });
}
