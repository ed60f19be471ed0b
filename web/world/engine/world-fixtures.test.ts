// The generated test worlds, read back the way the engine reads them: the GLB
// colliders through three's glTF loader, the splat centres from the SPZ file.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { Matrix4, Vector3, type Object3D } from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { beforeAll, describe, expect, it } from 'vitest';
import { collisionGeometry, fitCollider, sampleSplats } from './collider-fit';
import { Collider } from './collider';
import { writeWorldFixtures } from './testing/world-fixtures';
import { worldTransform } from './world-frame';

let dir = '';
beforeAll(() => {
  dir = writeWorldFixtures();
});

function parseGlb(name: string): Promise<Object3D> {
  const bytes = readFileSync(join(dir, name));
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  return new Promise((ok, fail) => new GLTFLoader().parse(buffer, '', (gltf) => ok(gltf.scene), fail));
}

/** Centres and opacities straight from the SPZ payload. */
function spzSplats(name: string) {
  const raw = gunzipSync(readFileSync(join(dir, name)));
  const view = new DataView(raw.buffer, raw.byteOffset, raw.byteLength);
  const count = view.getUint32(8, true);
  const bits = raw[13];
  const fixed = (at: number) => ((raw[at] | (raw[at + 1] << 8) | (raw[at + 2] << 16)) << 8 >> 8) / (1 << bits);
  return {
    magic: view.getUint32(0, true),
    count,
    center: (i: number, out: Vector3) => out.set(fixed(16 + i * 9), fixed(19 + i * 9), fixed(22 + i * 9)),
    opacity: (i: number) => raw[16 + count * 9 + i] / 255,
  };
}

const pacing = { now: () => performance.now(), yieldTurn: () => Promise.resolve(), cancelled: () => false };
const WORLD = worldTransform({});

describe('generated test worlds', () => {
  it.each([
    ['world_100k.spz', 1000, 2000],
    ['world_500k.spz', 2500, 3500],
    ['world_full_res.spz', 4500, 5500],
  ])('%s holds a few thousand splats', (name, low, high) => {
    const splats = spzSplats(name);
    expect(splats.magic).toBe(0x5053474e);
    expect(splats.count).toBeGreaterThan(low);
    expect(splats.count).toBeLessThan(high);
  });

  it.each([
    ['course.glb', 'fitted', WORLD],
    ['step.glb', 'fitted', WORLD],
    ['mirrored.glb', 'fitted', WORLD.clone().multiply(new Matrix4().makeScale(-1, 1, 1))],
    ['other.glb', 'rejected', null],
  ])('fits %s to the splats: %s', async (name, kind, matrix) => {
    const geometry = collisionGeometry(await parseGlb(name));
    expect(geometry).not.toBeNull();
    const samples = sampleSplats(spzSplats('world_500k.spz'), WORLD);
    const result = await fitCollider(geometry!, samples, WORLD, pacing);
    expect(result.kind).toBe(kind);
    if (matrix && result.kind === 'fitted') expect(result.matrix.elements).toEqual(matrix.elements);
  });

  it('puts the step 0.3 above the ground once fitted', async () => {
    const geometry = collisionGeometry(await parseGlb('step.glb'))!;
    const collider = new Collider(geometry.applyMatrix4(WORLD));
    expect(collider.probe(new Vector3(5.5, 5, -2.5), 10)?.y).toBeCloseTo(0.3, 5);
    expect(collider.probe(new Vector3(0, 5, 2), 10)?.y).toBeCloseTo(0, 5);
  });
});
