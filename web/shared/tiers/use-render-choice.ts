// The stored render choice as React state, refreshed on every change anywhere on the page.
import { useEffect, useState } from 'react';
import { renderChoice, RENDER_CHOICE_EVENT, type RenderChoice } from './render-choice';

export function useRenderChoice(): RenderChoice {
  const [choice, setChoice] = useState(renderChoice);
  useEffect(() => {
    const refresh = () => setChoice(renderChoice());
    window.addEventListener(RENDER_CHOICE_EVENT, refresh);
    return () => window.removeEventListener(RENDER_CHOICE_EVENT, refresh);
  }, []);
  return choice;
}
