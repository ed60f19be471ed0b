// Minimize, maximize/restore and close for the frameless desktop window.
import { useEffect, useState } from 'react';
import { windowCommand } from './desktop-bridge';
import './window-controls.css';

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

function WindowGlyph({ kind }: { kind: 'minimize' | 'maximize' | 'restore' | 'close' }) {
  const paths = {
    minimize: 'M3 6h6',
    maximize: 'M3 3h6v6H3z',
    restore: 'M3.5 4.5h4.5v4.5H3.5zM5 3h4v4',
    close: 'M3 3l6 6M9 3 3 9',
  };
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" strokeWidth="1.3" strokeLinecap="round" aria-hidden="true">
      <path d={paths[kind]} />
    </svg>
  );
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
