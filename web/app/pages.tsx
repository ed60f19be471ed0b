// The page containers: the overview stays mounted, the create page while it
// holds a task, the others only while active (with an entrance).
import { useEffect } from 'react';
import { CreatePage, completeDevelopment } from '../create';
import { LibraryPage, replaceCurrentWork, type CurrentWork } from '../library';
import { OverviewPage } from '../overview';
import { setRetouchCurrentWork } from '../retouch';
import { isOffline } from '../service';
import { SculptureShowcase, preloadStudioViewer } from '../studio';
import { setPage, useCurrentWork, usePageState, type PageId } from '../shared/page-store';
import { OnDemand, onDemandView } from '../shared/on-demand-view';
import { PageErrorBoundary } from './PageErrorBoundary';
import { PageLoading } from './PageLoading';

const studioView = onDemandView(() => import('../studio/StudioPage').then((m) => m.StudioPage));
const retouchView = onDemandView(() => import('../retouch/RetouchPage').then((m) => m.RetouchPage));

/** Fetches the code of the heavy views in the background; failures are ignored. */
export function preloadViews(): void {
  void studioView.prefetch();
  void retouchView.prefetch();
  const optional = import.meta.glob(['../world/*Page.tsx', '../companion/*.tsx', '../showcase/*.tsx']);
  for (const load of Object.values(optional)) load().catch(() => undefined);
}

/** After a failed load, the error boundary's retry fetches the code again. */
function retryViews(): void {
  studioView.reset();
  retouchView.reset();
}

/** A developed scene becomes the current work; the replaced work's stored-file links are let go. */
export const onDevelopDone = (answer: Parameters<typeof completeDevelopment>[0]) =>
  completeDevelopment(answer, { setCurrentWork: replaceCurrentWork, setPage });

function OnDemandPage({ page }: { page: PageId }) {
  switch (page) {
    case 'studio':
      return <OnDemand view={studioView} props={{}} fallback={<PageLoading />} />;
    case 'enhance':
      return <OnDemand view={retouchView} props={{ onDevelopDone }} fallback={<PageLoading />} />;
    case 'gallery':
      return <LibraryPage />;
    default:
      return null;
  }
}

/** Names the current work to the retouch store, which the assistant reads and fills. */
function RetouchWorkFollower() {
  const work = useCurrentWork<CurrentWork>();
  useEffect(() => setRetouchCurrentWork(work), [work]);
  return null;
}

export function Pages() {
  const { page, createHeld, entered, showcaseMotion } = usePageState();
  const workspaceReady = entered || showcaseMotion === 'enter';
  const homeActive = page === 'home' && workspaceReady;
  const onDemand = page === 'studio' || page === 'enhance' || page === 'gallery';
  // A work opened from the library goes to the studio: its viewer's code is fetched meanwhile.
  useEffect(() => {
    if (page === 'gallery' && !isOffline()) preloadStudioViewer();
  }, [page]);
  return (
    <main className="pages">
      <RetouchWorkFollower />
      <div className="page" hidden={page !== 'home'}>
        <PageErrorBoundary>
          <OverviewPage
            setPage={setPage}
            active={homeActive}
            ready={workspaceReady}
            sculptureShowcase={<SculptureShowcase active={homeActive} />}
          />
        </PageErrorBoundary>
      </div>
      {(page === 'create' || createHeld) && (
        <div className="page" hidden={page !== 'create'}>
          <PageErrorBoundary>
            <CreatePage onDevelopDone={onDevelopDone} />
          </PageErrorBoundary>
        </div>
      )}
      {onDemand && (
        <div className="page page-enter" key={page}>
          <PageErrorBoundary onRetry={retryViews}>
            <OnDemandPage page={page} />
          </PageErrorBoundary>
        </div>
      )}
    </main>
  );
}
