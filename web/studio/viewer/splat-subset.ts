// A thinned copy of a loaded scene, drawn instead of it while the camera
// moves on a renderer too slow for every splat. The kept splats are spread
// evenly over the scene by a hash of their index (every k-th index would keep
// whole columns of a row-major reconstruction), and are drawn grown by √k so
// the thinned picture stays closed.
import { PackedSplats, SplatMesh } from '@sparkjsdev/spark';

/** Spark's splat textures hold rows of this many splats; arrays come in whole rows. */
const TEXTURE_ROW = 2048;
const WORDS_PER_SPLAT = 4;

export interface SplatSubset {
  mesh: SplatMesh;
  /** Scale factor that makes up for the splats left out. */
  growth: number;
  count: number;
  /** The count asked for; `count` is about as many. */
  budget: number;
}

/** Knuth's multiplicative hash: consecutive indexes land far apart. */
function spread(i: number): number {
  return Math.imul(i, 2654435761) >>> 0;
}

/** Indexes of about `budget` of `total` splats, evenly spread; null when all fit. */
export function subsetIndexes(total: number, budget: number): Uint32Array | null {
  if (total <= budget || budget <= 0) return null;
  const threshold = Math.floor((budget / total) * 0x1_0000_0000);
  const picked = new Uint32Array(total);
  let n = 0;
  for (let i = 0; i < total; i++) if (spread(i) < threshold) picked[n++] = i;
  return picked.slice(0, n);
}

/** A hidden mesh of about `budget` splats of `source`, placed like it; null when thinning gains nothing. */
export function thinnedMesh(source: SplatMesh, budget: number): SplatSubset | null {
  const packed = source.packedSplats;
  const words = packed?.packedArray;
  if (!packed || !words) return null;
  const picked = subsetIndexes(packed.numSplats, budget);
  if (!picked) return null;
  const count = picked.length;
  const out = new Uint32Array(Math.ceil(count / TEXTURE_ROW) * TEXTURE_ROW * WORDS_PER_SPLAT);
  picked.forEach((i, j) => out.set(words.subarray(i * WORDS_PER_SPLAT, (i + 1) * WORDS_PER_SPLAT), j * WORDS_PER_SPLAT));
  const mesh = new SplatMesh({
    packedSplats: new PackedSplats({ packedArray: out, numSplats: count, splatEncoding: packed.splatEncoding }),
  });
  mesh.maxSh = 0;
  mesh.position.copy(source.position);
  mesh.quaternion.copy(source.quaternion);
  mesh.scale.copy(source.scale);
  mesh.visible = false;
  mesh.updateMatrixWorld(true);
  return { mesh, growth: Math.sqrt(packed.numSplats / count), count, budget };
}
