// Page tests: start the real reference service (it also serves the built UI)
// on a fixed origin, so IndexedDB and local storage behave as in use.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

// Helpers working side by side may pick their own port and UI build.
export const SERVICE_PORT = Number(process.env.LUMORA_TEST_PORT ?? 18000);
const root = resolve(__dirname, '../..');

let service: ChildProcess | undefined;
let dataDir = '';

/** Waits until the service answers, however long a busy machine takes to start it; fails if it ends first. */
async function waitForHealth(url: string, process: ChildProcess): Promise<void> {
  for (;;) {
    if (process.exitCode !== null || process.signalCode !== null) throw new Error(`service ended before it answered ${url}`);
    try {
      const r = await fetch(url);
      if (r.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

export async function setup(): Promise<void> {
  const binary = join(root, process.env.BUILD ?? 'build', 'backend/reference/lumora-reference');
  if (!existsSync(binary)) throw new Error(`reference service not built: ${binary}`);
  dataDir = mkdtempSync(join(tmpdir(), 'lumora-page-'));
  service = spawn(
    binary,
    ['--port', String(SERVICE_PORT), '--data', dataDir, '--web', resolve(root, process.env.LUMORA_DIST ?? 'dist'), '--density', 'test'],
    { stdio: ['ignore', 'inherit', 'inherit'] },
  );
  await waitForHealth(`http://127.0.0.1:${SERVICE_PORT}/healthz`, service);
  process.env.LUMORA_SERVICE_URL = `http://127.0.0.1:${SERVICE_PORT}`;
}

export async function teardown(): Promise<void> {
  service?.kill('SIGTERM');
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
}
