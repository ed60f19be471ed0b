// Scene download and container unpacking in Chromium, as ratios to plain
// baselines measured in the same page. Run by hand:
//   npx vitest run --config bench/vitest.bench.config.ts bench/scene-download.bench.ts
import { afterAll, beforeAll, it } from 'vitest';
import { openHarnessPage, type HarnessPage } from '../web/testing/service-page';
import { packContainer } from '../web/scene/test-fixtures';

const RECORDS = 3_276_800; // 100 MiB of 32-byte records
const ROUNDS = 3;
const DOWNLOAD_ROUNDS = 5; // loopback transfers vary more from round to round

/** Splat-like records: smooth positions and scales, varied colours and rotations. */
function sceneRecords(): Uint8Array {
  const bytes = new Uint8Array(RECORDS * 32);
  const view = new DataView(bytes.buffer);
  let seed = 99;
  const next = () => (seed = (Math.imul(seed, 1_664_525) + 1_013_904_223) >>> 0);
  for (let i = 0; i < RECORDS; i++) {
    const at = i * 32;
    const u = (i % 2048) / 2048;
    const v = Math.floor(i / 2048) / 1600;
    view.setFloat32(at, u * 4 - 2, true);
    view.setFloat32(at + 4, v * 3 - 1.5, true);
    view.setFloat32(at + 8, 2 + Math.sin(u * 9) * Math.cos(v * 7), true);
    for (let k = 0; k < 3; k++) view.setFloat32(at + 12 + k * 4, 0.004 + (next() % 64) / 16_000, true);
    view.setUint32(at + 24, next(), true);
    view.setUint32(at + 28, 0x80808080 ^ (next() & 0x0f0f0f0f), true);
  }
  return bytes;
}

let harness: HarnessPage;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

beforeAll(async () => {
  harness = await openHarnessPage();
  const plain = sceneRecords();
  harness.origin.addFile('/bench/scene.lmsgz', packContainer(plain, 4096, 2));
  harness.origin.addFile('/bench/scene.splat', plain);
});
afterAll(() => harness?.close());

it('container unpacking compared with a plain gunzip of the same payload', async () => {
  const times = await harness.page.evaluate(async (rounds) => {
    const blob = await (await fetch('/bench/scene.lmsgz')).blob();
    const drain = async (stream: ReadableStream<Uint8Array>) => {
      const reader = stream.getReader();
      for (let r = await reader.read(); !r.done; r = await reader.read());
    };
    const gunzip: number[] = [];
    const gunzipToBlob: number[] = [];
    const unpack: number[] = [];
    for (let i = 0; i < rounds; i++) {
      let t = performance.now();
      await drain(blob.slice(20).stream().pipeThrough(new DecompressionStream('gzip')));
      gunzip.push(performance.now() - t);
      t = performance.now();
      await new Response(blob.slice(20).stream().pipeThrough(new DecompressionStream('gzip'))).blob();
      gunzipToBlob.push(performance.now() - t);
      t = performance.now();
      await window.lumora.scene.unpackSceneContainer(blob);
      unpack.push(performance.now() - t);
    }
    return { gunzip, gunzipToBlob, unpack, size: blob.size };
  }, ROUNDS);
  const mb = (RECORDS * 32) / 1e6;
  const [g, b, u] = [median(times.gunzip), median(times.gunzipToBlob), median(times.unpack)];
  const rate = (ms: number) => `${(mb / (ms / 1000)).toFixed(1)} MB/s`;
  // The unpacker's result is a Blob of the scene, so the like-for-like gunzip
  // also ends in one; the drain that keeps nothing is shown beside it.
  console.log(
    `container unpack (${(times.size / 1e6).toFixed(1)} MB container): ${rate(u)}; ` +
      `plain gunzip into a blob ${rate(b)} → ratio ${(b / u).toFixed(2)} (goal ≥ 0.7); ` +
      `plain gunzip drained without keeping the output ${rate(g)} → ratio ${(g / u).toFixed(2)}`,
  );
});

it('downloading a 100 MiB scene compared with one plain fetch', async () => {
  const times = await harness.page.evaluate(async (rounds) => {
    const plain: number[] = [];
    const intoPage: number[] = [];
    const routine: number[] = [];
    for (let i = 0; i < rounds; i++) {
      let t = performance.now();
      await (await fetch('/bench/scene.splat', { cache: 'no-store' })).blob();
      plain.push(performance.now() - t);
      t = performance.now();
      await (await fetch('/bench/scene.splat', { cache: 'no-store' })).arrayBuffer();
      intoPage.push(performance.now() - t);
      t = performance.now();
      await window.lumora.scene.downloadScene(`${location.origin}/bench/scene.splat?round=${i}`);
      routine.push(performance.now() - t);
    }
    return { plain, intoPage, routine };
  }, DOWNLOAD_ROUNDS);
  const mb = (RECORDS * 32) / 1e6;
  const [p, a, r] = [median(times.plain), median(times.intoPage), median(times.routine)];
  const rate = (ms: number) => `${(mb / (ms / 1000)).toFixed(1)} MB/s`;
  // A plain fetch's blob never leaves the browser's network side. The download
  // reads the first 2 MiB in the page and lets the browser keep the rest,
  // counting it by progress events; a plain fetch read wholly into the page
  // is shown for scale.
  console.log(
    `scene download: ${rate(r)}; plain fetch as a blob ${rate(p)} → ratio ${(p / r).toFixed(2)} (goal ≥ 0.8); ` +
      `plain fetch read into the page ${rate(a)} → ratio ${(a / r).toFixed(2)}`,
  );
});
