// The create flow's duties at the page root, connected once when the page
// loads: photos offered by the companion, keeping the create page mounted
// while it is busy or holds a photo, and the first service health check.
import { setCreateHeld, setPage } from '../../shared/page-store';
import { startServiceConnection } from '../compute/service-connection';
import { createSession, installCompanionUploadHandler, keepCreateMounted } from './companion';

let connected = false;

export function connectCreateToPageRoot(): void {
  if (connected || typeof window === 'undefined') return;
  connected = true;
  installCompanionUploadHandler(() => setPage('create'));
  createSession.subscribe(() => setCreateHeld(keepCreateMounted(createSession.get())));
  startServiceConnection();
}
