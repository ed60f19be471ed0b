// The page root: theme, landing, workspace (navigation bar and pages) and the
// transitions between them.
import { useEffect, useLayoutEffect, useRef } from 'react';
import { prefersReducedMotion } from '../ui/motion';
import { useAssistantEvents, usePressFeedback, useUiZoom, useWarmup } from './frame-effects';
import { WorkspaceBackdrop } from './backdrop/WorkspaceBackdrop';
import { BrandIntro } from './intro/BrandIntro';
import { landingView } from '../showcase';
import { OnDemand } from '../shared/on-demand-view';
import { NavBar, PageTabs, useDockLayout } from './nav/NavBar';
import { setShowcase, usePageState } from '../shared/page-store';
import { Pages } from './pages';
import { Shutter } from './Shutter';
import { CompanionMount } from './companion-mount';
import { DiagnosticsMount } from './diagnostics-mount';
import { applyTheme, useTheme } from '../shared/theme';
import './frame.css';

const RETURN_MS = 980;
/** The page frame's hand-over from the landing to the workspace. */
const LANDING_EXIT_MS = 960;

function RouteWipe({ route }: { route: number }) {
  if (route === 0 || prefersReducedMotion()) return null;
  return <div key={route} className="route-wipe" aria-hidden="true" />;
}

function useShowcaseHandOver() {
  const returnTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(returnTimer.current), []);
  return {
    onExitStart: () => setShowcase({ showcaseMotion: 'enter' }),
    onEnter: () => {
      setShowcase({ entered: true, showcaseMotion: null });
      window.scrollTo({ top: 0, behavior: 'instant' });
    },
    returnToLanding: () => {
      clearTimeout(returnTimer.current);
      setShowcase({ showcaseMotion: 'return', entered: false });
      returnTimer.current = setTimeout(
        () => setShowcase({ showcaseMotion: null }),
        prefersReducedMotion() ? 180 : RETURN_MS,
      );
    },
  };
}

export function App() {
  const { page, route, entered, showcaseMotion } = usePageState();
  const theme = useTheme();
  const rootRef = useRef<HTMLDivElement>(null);
  const dock = useDockLayout();
  const { onExitStart, onEnter, returnToLanding } = useShowcaseHandOver();
  useLayoutEffect(() => applyTheme(theme), [theme]);
  useUiZoom();
  useAssistantEvents();
  useWarmup(entered);
  usePressFeedback(rootRef);
  const reduced = prefersReducedMotion();

  return (
    <div ref={rootRef} className="nelva-root" data-theme={theme} data-showcase-motion={showcaseMotion ?? undefined}>
      <BrandIntro />
      <WorkspaceBackdrop />
      {!entered && (
        <OnDemand view={landingView} props={{ onExitStart, onEnter, exitDuration: LANDING_EXIT_MS }} />
      )}
      {showcaseMotion && !reduced && <Shutter key={showcaseMotion} motion={showcaseMotion} />}
      <div
        className="showcase-workspace"
        inert={!entered}
        aria-hidden={!entered || undefined}
        data-shown={entered || showcaseMotion !== null || undefined}
      >
        <NavBar page={page} onBrand={returnToLanding} />
        <RouteWipe route={route} />
        <Pages />
        {dock && <PageTabs page={page} variant="dock" />}
      </div>
      <CompanionMount />
      <DiagnosticsMount />
    </div>
  );
}
