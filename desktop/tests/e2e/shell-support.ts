// Helpers for the shell-command end-to-end tests: a fake NVIDIA driver, the
// engine files beside the host executable, and process inspection.
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { hostBinary, type HostDirs } from './harness';

/** The folder where the host looks for engine.py, the installer script and vendor/. */
export const engineFiles = join(dirname(hostBinary), 'engine');
/** The works folder of a host started with these folders: `Lumora 作品` in ~/Documents. */
export function worksFolderOf(dirs: HostDirs): string {
  return join(dirs.env.HOME, 'Documents', 'Lumora 作品');
}

/**
 * Replaces the engine folder beside the host (the build installs the real
 * engine there) with these files for one test file; answers the remover,
 * which puts the build's folder back.
 */
export function provideEngineFiles(files: Record<string, string>): () => void {
  const built = `${engineFiles}.built`;
  if (existsSync(built)) throw new Error(`${built} exists already; restore it first`);
  if (existsSync(engineFiles)) renameSync(engineFiles, built);
  mkdirSync(join(engineFiles, 'vendor'), { recursive: true });
  for (const [name, text] of Object.entries(files)) writeFileSync(join(engineFiles, name), text, { mode: 0o755 });
  return () => {
    rmSync(engineFiles, { recursive: true, force: true });
    if (existsSync(built)) renameSync(built, engineFiles);
  };
}

/** Makes the GPU test pass: a driver library in a folder of LD_LIBRARY_PATH. */
export function fakeGpu(dirs: HostDirs): void {
  const driver = join(dirs.root, 'driver');
  mkdirSync(driver, { recursive: true });
  writeFileSync(join(driver, 'libcuda.so.1'), '');
  dirs.env.LD_LIBRARY_PATH = driver;
}

/** Running (not zombie) processes whose command line contains `marker`. */
export function processesWith(marker: string): number[] {
  const found: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').join(' ');
      if (cmdline.includes(marker) && isAlive(Number(entry))) found.push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

/** The process exists and is not a zombie. */
export function isAlive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}
