// The create flow's duties at the page root, connected once when the page
// loads: photos offered by the companion, keeping the create page mounted
// while it is busy or holds a photo, telling the page whether a development
// runs, and the first service health check.
import { setCreateHeld, setDeveloping, setPage } from '../../shared/page-store';
import { startServiceConnection } from '../compute/service-connection';
import { createSession, installCompanionUploadHandler, keepCreateMounted } from './companion';

let connected = false;

export function connectCreateToPageRoot(): void {
  if (connected || typeof window === 'undefined') return;
  connected = true;
  installCompanionUploadHandler(() => setPage('create'));
  createSession.subscribe(() => {
    const session = createSession.get();
    setCreateHeld(keepCreateMounted(session));
    setDeveloping(session.busy);
  });
  startServiceConnection();
}
