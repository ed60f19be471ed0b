import { useLayoutEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { cycleFocus } from '../../shared/focus-cycle';
import { LineSculpture } from './LineSculpture';
import type { Sculpture } from './params';

interface Props {
  sculpture: Sculpture;
  onClose(): void;
}

/** The full-window dialog holding a freshly made sculpture. */
export function SculptureOverlay({ sculpture, onClose }: Props) {
  const dialog = useRef<HTMLDivElement>(null);
  const close = useRef<HTMLButtonElement>(null);
  // Focus, Tab and Escape from the commit that shows the dialog.
  useLayoutEffect(() => {
    const returnTo = document.activeElement as HTMLElement | null;
    close.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (dialog.current && cycleFocus(dialog.current, e)) return;
      if (e.key !== 'Escape') return;
      e.preventDefault();
      onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      returnTo?.focus?.();
    };
  }, [onClose]);

  return createPortal(
    <div ref={dialog} className="sculpture-overlay" role="dialog" aria-modal="true" aria-label="线的雕塑">
      <LineSculpture variant="overlay" custom={sculpture} />
      <button ref={close} type="button" className="sculpture-overlay-close" aria-label="关闭" onClick={onClose}>
        ×
      </button>
    </div>,
    document.body,
  );
}
