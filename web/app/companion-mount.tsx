// Mounts the mascot once the workspace is shown and settled and the service
// says it has an assistant; its code is fetched only then.
import { lazy, Suspense } from 'react';
import { serviceConnectionStore } from '../create/compute/service-connection';
import { useStore } from '../create/store';
import { setPage, usePageState } from '../shared/page-store';

const WhaleCompanion = lazy(() => import('../companion/WhaleCompanion').then((m) => ({ default: m.WhaleCompanion })));

export function CompanionMount() {
  const { page, entered, warm } = usePageState();
  const { assist, assistVision } = useStore(serviceConnectionStore);
  if (!assist) return null;
  return (
    <Suspense fallback={null}>
      <WhaleCompanion page={page} active={entered && warm} visionEnabled={assistVision} onNavigate={setPage} />
    </Suspense>
  );
}
