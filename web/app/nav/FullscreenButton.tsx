// Full-screen switch; in the desktop client also F11 and Escape.
import { useEffect, useState } from 'react';
import { fullscreenAvailable, isDesktopClient, toggleFullscreen, windowCommand } from '../../shared/desktop-bridge';
import { richExperienceAllowed } from '../../shared/tiers';
import { CollapseIcon, ExpandIcon } from '../icons';

function useFullscreenState(desktop: boolean): [boolean, (on?: boolean) => void] {
  const [on, setOn] = useState(false);
  useEffect(() => {
    if (desktop) {
      windowCommand<boolean>('is_fullscreen').then((v) => setOn(v === true), () => undefined);
      return;
    }
    const follow = () => setOn(!!document.fullscreenElement);
    document.addEventListener('fullscreenchange', follow);
    return () => document.removeEventListener('fullscreenchange', follow);
  }, [desktop]);
  const toggle = (target?: boolean) => {
    toggleFullscreen(target).then(setOn, () => undefined);
  };
  return [on, toggle];
}

function useDesktopKeys(toggle: (on?: boolean) => void, desktop: boolean): void {
  useEffect(() => {
    if (!desktop) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'F11') {
        e.preventDefault();
        toggle();
      } else if (e.key === 'Escape' && !e.defaultPrevented) {
        toggle(false);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [toggle, desktop]);
}

export function FullscreenButton() {
  const desktop = isDesktopClient();
  const [on, toggle] = useFullscreenState(desktop);
  useDesktopKeys(toggle, desktop);
  const shown = desktop || (fullscreenAvailable() && richExperienceAllowed());
  if (!shown) return null;
  const tooltip = on ? '退出全屏（Esc）' : desktop ? '全屏无边框（F11）' : '全屏';
  return (
    <button type="button" className="nav-icon-button" title={tooltip} aria-label={on ? '退出全屏' : '全屏'} aria-pressed={on} onClick={() => toggle()}>
      {on ? <CollapseIcon /> : <ExpandIcon />}
    </button>
  );
}
