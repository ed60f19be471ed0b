// Keeps a scrolling box at its end while its text grows (the bubble typing a
// reply out), unless the user scrolled it up to read: more than 24 pixels
// from the end, it stays where the user left it until scrolled back down.
import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

const END_SLACK_PX = 24;

export const nearEnd = (box: HTMLElement) => box.scrollHeight - box.scrollTop - box.clientHeight <= END_SLACK_PX;

/** `content` changes as the text grows; a new `start` (a new bubble) follows the end again. */
export function useFollowEnd(ref: RefObject<HTMLElement | null>, content: unknown, start: unknown): void {
  const following = useRef(true);
  const shownStart = useRef(start);
  const box = ref.current;
  useEffect(() => {
    if (!box) return;
    const onScroll = () => {
      following.current = nearEnd(box);
    };
    box.addEventListener('scroll', onScroll, { passive: true });
    return () => box.removeEventListener('scroll', onScroll);
  }, [box]);
  useLayoutEffect(() => {
    if (shownStart.current !== start) {
      shownStart.current = start;
      following.current = true;
    }
    const current = ref.current;
    if (current && following.current) current.scrollTop = current.scrollHeight;
  }, [content, start]);
}
