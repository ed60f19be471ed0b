// Page tests: start the real reference service (it also serves the built UI)
// on a fixed origin, so IndexedDB and local storage behave as in use.
import { resolve } from 'node:path';
import { startReferenceService, type ReferenceService } from './reference-service';

// Helpers working side by side may pick their own port and UI build.
export const SERVICE_PORT = Number(process.env.LUMORA_TEST_PORT ?? 18000);
const root = resolve(__dirname, '../..');

let service: ReferenceService | undefined;

export async function setup(): Promise<void> {
  service = await startReferenceService(SERVICE_PORT, ['--web', resolve(root, process.env.LUMORA_DIST ?? 'dist')]);
  process.env.LUMORA_SERVICE_URL = service.url;
}

export async function teardown(): Promise<void> {
  await service?.stop();
}
