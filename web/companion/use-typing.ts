// Types out the newest reply: the shown part grows every 45 ms, and ziv's
// mouth moves while it grows.
import { useEffect, useState } from 'react';
import { TYPING_MS, typingStep, type ChatEntry } from './chat';

export function useTyping(entry: ChatEntry | null, speak: (on: boolean) => void): { id: number; shown: number } | null {
  const [typing, setTyping] = useState<{ id: number; shown: number } | null>(null);
  useEffect(() => {
    if (!entry) return;
    const length = entry.content.length;
    const step = typingStep(length);
    let shown = 0;
    speak(true);
    setTyping({ id: entry.id, shown: 0 });
    const timer = window.setInterval(() => {
      shown = Math.min(length, shown + step);
      setTyping({ id: entry.id, shown });
      if (shown >= length) {
        window.clearInterval(timer);
        speak(false);
        setTyping(null);
      }
    }, TYPING_MS);
    return () => {
      window.clearInterval(timer);
      speak(false);
    };
  }, [entry, speak]);
  return typing;
}
