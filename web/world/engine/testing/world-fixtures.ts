// The explorer's test worlds, written by the reference service's generator
// (built by the native build) into a temporary folder.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const ROOT = resolve(__dirname, '../../../..');

export function fixtureTool(): string {
  const candidates = [process.env.BUILD ?? 'build', 'build'].map((b) => join(ROOT, b, 'backend/reference/lumora-world-fixtures'));
  const tool = candidates.find((c) => existsSync(c));
  if (!tool) throw new Error(`world fixture generator not built: ${candidates[0]}`);
  return tool;
}

/** Writes the test worlds and returns their folder. */
export function writeWorldFixtures(): string {
  const dir = mkdtempSync(join(tmpdir(), 'lumora-world-'));
  execFileSync(fixtureTool(), [dir]);
  return dir;
}
