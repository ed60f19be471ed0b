// Types out the newest reply: the shown part grows every 45 ms towards the
// reply's text, which may itself still be growing while it streams in, and
// ziv's mouth moves while the shown part grows.
import { useEffect, useRef, useState } from 'react';
import { TYPING_MS, typingStep, type ChatEntry } from './chat';

export function useTyping(entry: ChatEntry | null, growing: boolean, speak: (on: boolean) => void): { id: number; shown: number } | null {
  const [typing, setTyping] = useState<{ id: number; shown: number } | null>(null);
  const live = useRef({ entry, growing });
  live.current = { entry, growing };
  const id = entry?.id ?? null;
  useEffect(() => {
    if (id === null) return;
    let shown = 0;
    let speaking = false;
    const mouth = (on: boolean) => {
      if (on !== speaking) speak((speaking = on));
    };
    setTyping({ id, shown: 0 });
    const timer = window.setInterval(() => {
      const now = live.current;
      const length = now.entry?.id === id ? now.entry.content.length : 0;
      const next = Math.min(length, shown + typingStep(length));
      mouth(next > shown);
      shown = next;
      setTyping({ id, shown });
      if (shown >= length && !(now.growing && now.entry?.id === id)) {
        window.clearInterval(timer);
        mouth(false);
        setTyping(null);
      }
    }, TYPING_MS);
    return () => {
      window.clearInterval(timer);
      mouth(false);
    };
  }, [id, speak]);
  return typing;
}
