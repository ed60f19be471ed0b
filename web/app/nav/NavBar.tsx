// The sticky navigation bar: brand, tabs and actions as three glass capsules.
import { useEffect, useState, type MouseEvent, type PointerEvent } from 'react';
import { GlassSurface } from '../../ui/GlassSurface';
import { LiquidTabBar } from '../../ui/LiquidTabBar';
import { publishPointer } from '../../ui/motion';
import { WindowControls } from '../../shared/WindowControls';
import { EngineInstallPill } from '../../create';
import { isDesktopClient, startWindowDrag } from '../../shared/desktop-bridge';
import { BrandMark } from '../icons';
import { setPage, type PageId } from '../../shared/page-store';
import { TABS } from '../tabs';
import { DesktopOffer } from './DesktopOffer';
import { FullscreenButton } from './FullscreenButton';
import { RenderChoiceControl } from './RenderChoiceControl';
import { ThemeButton } from './ThemeButton';

const DOCK_QUERY = '(max-width: 740px)';

export function useDockLayout(): boolean {
  const [dock, setDock] = useState(() => matches(DOCK_QUERY));
  useEffect(() => {
    try {
      const query = window.matchMedia(DOCK_QUERY);
      const follow = () => setDock(query.matches);
      query.addEventListener('change', follow);
      return () => query.removeEventListener('change', follow);
    } catch {
      return undefined;
    }
  }, []);
  return dock;
}

function matches(query: string): boolean {
  try {
    return window.matchMedia(query).matches;
  } catch {
    return false;
  }
}

interface Props {
  page: PageId;
  onBrand: () => void;
}

export function PageTabs({ page, variant }: { page: PageId; variant: 'bar' | 'dock' }) {
  return (
    <LiquidTabBar
      items={TABS}
      value={page}
      onChange={(v) => setPage(v as PageId)}
      label="主导航"
      variant={variant}
      navigation
      className={variant === 'dock' ? 'nav-dock' : 'nav-tabs'}
    />
  );
}

export function NavBar({ page, onBrand }: Props) {
  const dock = useDockLayout();
  const desktop = isDesktopClient();
  return (
    <header
      className="nav"
      onMouseDown={(e: MouseEvent) => startWindowDrag(e.nativeEvent)}
      onPointerMove={(e: PointerEvent<HTMLElement>) => publishPointer(e.currentTarget, e)}
    >
      <GlassSurface className="nav-capsule nav-brand-capsule">
        <button type="button" className="nav-brand" aria-label="Lumora，返回三维展示" onClick={onBrand}>
          <BrandMark />
          <span className="nav-brand-name">Lumora</span>
        </button>
      </GlassSurface>
      {!dock && <PageTabs page={page} variant="bar" />}
      <GlassSurface className="nav-capsule nav-actions">
        <DesktopOffer />
        <EngineInstallPill onOpen={() => setPage('create')} />
        <RenderChoiceControl />
        <FullscreenButton />
        <ThemeButton />
        <button type="button" className="nav-primary" onClick={() => setPage('create')}>
          开始创作
        </button>
        {desktop && <WindowControls />}
      </GlassSurface>
    </header>
  );
}
