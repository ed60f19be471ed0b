// Where a sculpture comes from: one made in the page, or a prepared one
// fetched from the site. Either is checked whole before it is decoded.
import type { Sculpture, SculptureMeta } from './params';
import { decodeSegments, strokeDataProblem, type Segments } from './stroke-data';

export type PreparedScene = 'louvre' | 'yozakura';

export const SCULPTURE_DIR = '/sculpture/';
export const stillPicture = (scene: PreparedScene) => `${SCULPTURE_DIR}${scene}-still.webp`;

const SLICE_MS = 8;

async function fetchOk(url: string, signal: AbortSignal): Promise<Response> {
  const response = await fetch(url, { signal });
  if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
  return response;
}

/** The prepared sculpture's metadata and stroke data. */
export async function fetchPrepared(scene: PreparedScene, signal: AbortSignal): Promise<Sculpture> {
  const meta = (await (await fetchOk(`${SCULPTURE_DIR}${scene}.json`, signal)).json()) as SculptureMeta;
  if (!meta || typeof meta.bin !== 'string' || !/^[\w.-]+$/.test(meta.bin)) throw new Error('stroke data file not named');
  const bin = await (await fetchOk(SCULPTURE_DIR + meta.bin, signal)).arrayBuffer();
  return { meta, bin };
}

/** Checks and decodes, yielding to the page every ~8 ms; null once `stale()` turns true. */
export async function decodeChecked({ meta, bin }: Sculpture, stale: () => boolean): Promise<Segments | null> {
  const problem = strokeDataProblem(meta, bin);
  if (problem) throw new Error(`stroke data refused: ${problem}`);
  let sliceStart = performance.now();
  return decodeSegments(meta, bin, async () => {
    if (performance.now() - sliceStart >= SLICE_MS) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      sliceStart = performance.now();
    }
    return !stale();
  });
}
