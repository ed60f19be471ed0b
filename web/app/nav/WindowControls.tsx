// Minimize, maximize/restore and close for the frameless desktop window.
import { useEffect, useState } from 'react';
import { windowCommand } from '../../shared/desktop-bridge';
import { WindowGlyph } from '../icons';

function useMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let alive = true;
    const read = () =>
      windowCommand<boolean>('is_maximized').then(
        (value) => alive && setMaximized(value === true),
        () => undefined,
      );
    read();
    window.addEventListener('resize', read);
    return () => {
      alive = false;
      window.removeEventListener('resize', read);
    };
  }, []);
  return maximized;
}

export function WindowControls() {
  const maximized = useMaximized();
  const run = (name: 'minimize' | 'toggle_maximize' | 'close') => () => {
    windowCommand(name).catch(() => undefined);
  };
  return (
    <div className="window-controls" data-no-press data-no-drag>
      <button type="button" className="window-button" aria-label="最小化" title="最小化" onClick={run('minimize')}>
        <WindowGlyph kind="minimize" />
      </button>
      <button
        type="button"
        className="window-button"
        aria-label={maximized ? '还原' : '最大化'}
        title={maximized ? '还原' : '最大化'}
        onClick={run('toggle_maximize')}
      >
        <WindowGlyph kind={maximized ? 'restore' : 'maximize'} />
      </button>
      <button type="button" className="window-button window-close" aria-label="关闭" title="关闭" onClick={run('close')}>
        <WindowGlyph kind="close" />
      </button>
    </div>
  );
}
