// Modal focus for the panel: page scrolling locked and focus taken on
// opening, Escape closes before any other handler sees it, Tab cycles through
// the enabled buttons; closing restores scrolling and the previous focus.
import { useEffect, useRef, type RefObject } from 'react';
import { cycleFocus } from '../shared/focus-cycle';

export function useDialogFocus(dialog: RefObject<HTMLElement | null>, onClose: () => void): void {
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const { overflow } = document.documentElement.style;
    document.documentElement.style.overflow = 'hidden';
    dialog.current?.focus();

    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopImmediatePropagation();
        close.current();
        return;
      }
      if (dialog.current) cycleFocus(dialog.current, event, 'button:not(:disabled)');
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      document.documentElement.style.overflow = overflow;
      before?.focus?.();
    };
  }, [dialog]);
}
