// Mounts the mascot once the workspace is shown and settled and the service
// says it has an assistant; its code is fetched only then.
import { serviceConnectionStore } from '../create/compute/service-connection';
import { useStore } from '../create/store';
import { OnDemand, onDemandView } from '../shared/on-demand-view';
import { setPage, usePageState } from '../shared/page-store';

const companionView = onDemandView(() => import('../companion/WhaleCompanion').then((m) => m.WhaleCompanion));

export function CompanionMount() {
  const { page, entered, warm } = usePageState();
  const { assist, assistVision } = useStore(serviceConnectionStore);
  if (!assist) return null;
  return (
    <OnDemand
      view={companionView}
      props={{ page, active: entered && warm, visionEnabled: assistVision, onNavigate: setPage }}
    />
  );
}
