// The explorer's reach into the Gaussian-splat renderer: the render object
// bound to the WebGL renderer, and one splat mesh per detail level.
import type { Matrix4, Vector3, WebGLRenderer } from 'three';
import { SparkRenderer, SplatFileType, SplatMesh } from '@sparkjsdev/spark';
import type { SplatAccess } from './collider-fit';
import type { SplatFormat } from './levels';

const FILE_TYPES: Record<SplatFormat, SplatFileType> = {
  ksplat: SplatFileType.KSPLAT,
  ply: SplatFileType.PLY,
  splat: SplatFileType.SPLAT,
  spz: SplatFileType.SPZ,
};

export function createSplatRenderer(renderer: WebGLRenderer, onDirty: () => void): SparkRenderer {
  const spark = new SparkRenderer({ renderer, onDirty });
  spark.enableLod = false;
  return spark;
}

/** Whether the splat renderer still has work for the next frames. */
export function splatsBusy(spark: SparkRenderer): boolean {
  return spark.dirty || spark.sorting || spark.sortDirty;
}

/** Builds and initialises one splat mesh placed by `world`; disposes it when initialisation fails. */
export async function loadSplatMesh(bytes: Uint8Array, format: SplatFormat, fileName: string, world: Matrix4): Promise<SplatMesh> {
  const mesh = new SplatMesh({ fileBytes: bytes, fileType: FILE_TYPES[format], fileName, lod: false });
  mesh.maxSh = 0;
  world.decompose(mesh.position, mesh.quaternion, mesh.scale);
  try {
    await mesh.initialized;
  } catch (error) {
    mesh.dispose();
    throw error;
  }
  return mesh;
}

export function splatCount(mesh: SplatMesh | null): number {
  return mesh?.packedSplats?.numSplats ?? 0;
}

/** Centre (file coordinates) and opacity of each splat, for fitting the collision mesh. */
export function splatAccess(mesh: SplatMesh | null): SplatAccess | null {
  const packed = mesh?.packedSplats;
  if (!packed) return null;
  return {
    count: packed.numSplats,
    center: (i: number, out: Vector3) => out.copy(packed.getSplat(i).center),
    opacity: (i: number) => packed.getSplat(i).opacity,
  };
}
