// Starts the real reference service for tests: the shared one that serves the
// built UI to every page test, and instances of their own for tests that need
// other settings (a feature switched on, a test timing, a fault).
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const root = resolve(__dirname, '../..');

export interface ReferenceService {
  url: string;
  port: number;
  dataDir: string;
  process: ChildProcess;
  stop(): Promise<void>;
}

/** Waits until the service answers, however long a busy machine takes to start it; fails if it ends first. */
async function waitForHealth(url: string, child: ChildProcess): Promise<void> {
  for (;;) {
    if (child.exitCode !== null || child.signalCode !== null) throw new Error(`service ended before it answered ${url}`);
    try {
      const r = await fetch(url);
      if (r.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * Runs `lumora-reference` from $BUILD (default build) on `port` with a data
 * folder of its own (or `dataDir`, to restart on the same data), test density
 * and any extra flags. `stop()` ends it and removes the folder unless it was given.
 */
export async function startReferenceService(
  port: number,
  flags: string[] = [],
  dataDir?: string,
): Promise<ReferenceService> {
  const binary = join(root, process.env.BUILD ?? 'build', 'backend/reference/lumora-reference');
  if (!existsSync(binary)) throw new Error(`reference service not built: ${binary}`);
  const ownsData = !dataDir;
  const data = dataDir ?? mkdtempSync(join(tmpdir(), 'lumora-page-'));
  const child = spawn(binary, ['--port', String(port), '--data', data, '--density', 'test', ...flags], {
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const url = `http://127.0.0.1:${port}`;
  await waitForHealth(`${url}/healthz`, child);
  return {
    url,
    port,
    dataDir: data,
    process: child,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const ended = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await ended;
      }
      if (ownsData) rmSync(data, { recursive: true, force: true });
    },
  };
}
