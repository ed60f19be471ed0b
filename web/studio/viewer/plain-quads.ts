// Draws Spark's splats as one plain indexed draw of four corners per splat
// instead of one instanced quad per splat. A software WebGL renderer
// (SwiftShader) runs every instance of an instanced draw as a draw of its own,
// so a scene of many splats spends most of its frame setting up draws; as one
// plain draw the same quads cost only their shading. The quads, their order
// and so the picture stay the same.
import { BufferAttribute, BufferGeometry } from 'three';
import type { SparkRenderer } from '@sparkjsdev/spark';

// Lines of Spark's splat vertex shader this rewrite relies on.
const MAIN = 'void main() {';
const INSTANCE = /\bgl_InstanceID\b/g;
const CORNER = /\bposition\b/g;

/** Splats the index grows by, so a few sizes cover every scene. */
const GROWTH = 65_536;
const INDEXES_PER_SPLAT = 6;

/**
 * Each splat's slot and corner come from the vertex number: corners 0..3 of
 * slot s are vertices 4s..4s+3, at (−1,−1), (1,−1), (1,1), (−1,1) like
 * Spark's own quad.
 */
function plainVertexShader(source: string): string | null {
  if (!source.includes(MAIN) || source.search(INSTANCE) < 0 || source.search(CORNER) < 0) return null;
  const header = [
    'int splatSlot;',
    'vec3 splatCorner;',
    MAIN,
    '  splatSlot = gl_VertexID >> 2;',
    '  int corner = gl_VertexID & 3;',
    '  splatCorner = vec3(corner == 1 || corner == 2 ? 1.0 : -1.0, corner >= 2 ? 1.0 : -1.0, 0.0);',
  ].join('\n');
  return source.replace(INSTANCE, 'splatSlot').replace(CORNER, 'splatCorner').replace(MAIN, header);
}

/** Two triangles per splat, (0, 1, 2) and (0, 2, 3), as Spark's quad. */
function quadIndexes(splats: number): Uint32Array {
  const index = new Uint32Array(splats * INDEXES_PER_SPLAT);
  for (let s = 0, v = 0, o = 0; s < splats; s++, v += 4, o += INDEXES_PER_SPLAT) {
    index[o] = index[o + 3] = v;
    index[o + 1] = v + 1;
    index[o + 2] = index[o + 4] = v + 2;
    index[o + 5] = v + 3;
  }
  return index;
}

/** Spark's splats as one plain draw; `reserve` room for a scene's splats before drawing it. */
export class PlainQuads {
  private capacity = 0;

  private constructor(private readonly spark: SparkRenderer) {
    const sparkBeforeRender = spark.onBeforeRender.bind(spark);
    spark.onBeforeRender = (...args) => {
      sparkBeforeRender(...args);
      spark.geometry.setDrawRange(0, Math.min(spark.activeSplats, this.capacity) * INDEXES_PER_SPLAT);
    };
  }

  /** Switches `spark` to the plain draw; null (and nothing changed) when its shader no longer reads as expected. */
  static install(spark: SparkRenderer): PlainQuads | null {
    const shader = plainVertexShader(spark.material.vertexShader);
    if (!shader) return null;
    spark.material.vertexShader = shader;
    spark.material.needsUpdate = true;
    return new PlainQuads(spark);
  }

  /** Makes room for `splats` quads; call between frames, never while drawing. */
  reserve(splats: number): void {
    if (splats <= this.capacity) return;
    this.capacity = Math.ceil(splats / GROWTH) * GROWTH;
    const geometry = new BufferGeometry();
    // Kept for three.js's bookkeeping; the rewritten shader reads no attribute.
    geometry.setAttribute('position', this.spark.geometry.getAttribute('position'));
    geometry.setIndex(new BufferAttribute(quadIndexes(this.capacity), 1));
    this.spark.geometry.dispose();
    this.spark.geometry = geometry;
  }
}
