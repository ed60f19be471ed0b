// The prepared sculptures the build makes (its small `test` ones): each
// description, its stroke data and its still picture are what the showcase
// fetches, and the viewer's own check accepts them.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { SCULPTURE } from './params';
import type { PreparedScene } from './sculpture-source';
import { decodeSegments, storedViews, strokeDataProblem } from './stroke-data';

const DIR = path.resolve(process.env.BUILD ?? 'build', 'sculptures', 'test');
const SCENES: PreparedScene[] = ['louvre', 'yozakura'];

function read(name: string): Buffer {
  const file = path.join(DIR, name);
  if (!existsSync(file)) throw new Error(`${file} is missing: the build makes it (showcase-test-sculptures)`);
  return readFileSync(file);
}

const arrayBuffer = (bytes: Buffer) => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) as ArrayBuffer;

describe.each(SCENES)('prepared sculpture %s', (scene) => {
  const described = JSON.parse(read(`${scene}.json`).toString('utf8'));

  it('is described with its scene, sphere, up direction and views, and names its stroke data', () => {
    expect(described).toMatchObject({ scene, radius: SCULPTURE.radius, up: [0, 1, 0], lineWidth: SCULPTURE.lineWidth, posScale: SCULPTURE.posScale });
    expect(described.bin).toMatch(/^[\w.-]+$/);
    const aspect = described.width / described.height;
    expect(described.views).toEqual(storedViews().map((view) => ({ ...view, aspect })));
  });

  it('has stroke data the viewer accepts and decodes into segments inside the sphere', async () => {
    const bin = arrayBuffer(read(described.bin));
    expect(strokeDataProblem(described, bin)).toBeNull();
    expect(described.strokes).toBeGreaterThan(1000);
    const segments = await decodeSegments(described, bin, async () => true);
    expect(segments?.count).toBe(described.points - described.strokes);
    // Lifting keeps strokes near the sphere; none reach the stored coordinates' limit.
    const limit = 32767 * SCULPTURE.posScale;
    expect(segments!.positions.every((v) => Math.abs(v) < 0.99 * limit)).toBe(true);
  });

  it('has a WebP still picture', () => {
    const still = read(`${scene}-still.webp`);
    expect(still.subarray(0, 4).toString('latin1')).toBe('RIFF');
    expect(still.subarray(8, 12).toString('latin1')).toBe('WEBP');
  });
});
