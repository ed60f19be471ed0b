// A 200 MiB file sent from the page through the real bridge in 8 MiB pieces
// into the works folder, as a ratio of throughput to dd writing the same
// bytes to the same disk in the same run. One untimed pass first lets the
// freshly started web view settle. Run by hand:
//   BUILD=build npx vitest run --config bench/vitest.bench.config.ts bench/save-work-file.bench.ts
import { execFileSync } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { it } from 'vitest';

import { HostSession } from '../desktop/tests/e2e/harness';
import { worksFolderOf } from '../desktop/tests/e2e/shell-support';

const MIB = 1024 * 1024;
const PIECE = 8 * MIB;
const PIECES = 25;
const ROUNDS = 3;
const folder = `bench_${process.pid}`;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function ddSeconds(source: string, target: string): number {
  const start = performance.now();
  execFileSync('dd', [`if=${source}`, `of=${target}`, 'bs=8M', 'conv=fsync', 'status=none']);
  return (performance.now() - start) / 1000;
}

/** Seconds the page needs to send all pieces of the file, one after another. */
async function sendPieces(host: HostSession): Promise<number> {
  const seconds = await host.runAsync<number | string>(
    `const [folder, piece, pieces] = args;
     const chunk = new Uint8Array(piece);
     (async () => {
       const start = performance.now();
       for (let i = 0; i < pieces; i++) {
         chunk.fill(i);
         await window.__LUMORA_IPC__.invoke('save_work_file', chunk, { headers: {
           'x-work-folder': folder, 'x-file-name': 'scene.ply',
           'x-chunk-offset': String(i * piece), 'x-chunk-final': i + 1 === pieces ? '1' : '0' } });
       }
       return (performance.now() - start) / 1000;
     })().then(done, (e) => done(String(e)));`,
    folder,
    PIECE,
    PIECES,
  );
  if (typeof seconds === 'string') throw new Error(seconds);
  return seconds;
}

it('save_work_file through the bridge compared with dd', async () => {
  const host = await HostSession.start();
  const worksFolder = worksFolderOf(host.dirs);
  const source = join(worksFolder, folder, 'dd-source.bin');
  try {
    // The page's bytes: every piece filled with its own index.
    const bytes = Buffer.alloc(PIECES * PIECE);
    for (let i = 0; i < PIECES; i++) bytes.fill(i, i * PIECE, (i + 1) * PIECE);
    execFileSync('mkdir', ['-p', join(worksFolder, folder)]);
    writeFileSync(source, bytes);
    const ratios: number[] = [];
    for (let round = 0; round <= ROUNDS; round++) {
      execFileSync('sync');
      const dd = ddSeconds(source, join(worksFolder, folder, 'dd-target.bin'));
      execFileSync('sync');
      const ours = await sendPieces(host);
      if (round === 0) continue;
      const mib = (PIECES * PIECE) / MIB;
      ratios.push(dd / ours);
      console.log(
        `round ${round}: dd ${(mib / dd).toFixed(0)} MiB/s, save_work_file via bridge ${(mib / ours).toFixed(0)} MiB/s, ratio ${(dd / ours).toFixed(2)}`,
      );
    }
    console.log(`median ratio (bridge save / dd throughput): ${median(ratios).toFixed(2)} (goal >= 0.5); load average ${loadavg()[0].toFixed(1)}`);
  } finally {
    await host.close();
    rmSync(join(worksFolder, folder), { recursive: true, force: true });
  }
});
