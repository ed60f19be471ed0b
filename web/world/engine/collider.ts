// The collision mesh as the walker sees it: a ground probe straight down and
// the capsule push-out, both over a BVH of the fitted mesh.
import { Box3, BufferGeometry, DoubleSide, Line3, Ray, Vector3 } from 'three';
import { MeshBVH } from 'three-mesh-bvh';

export const CAPSULE_RADIUS = 0.38;
const FALL_BELOW_MESH = 4;

export interface GroundHit {
  y: number;
  /** |normal.y| of the face that was hit. */
  slope: number;
}

export class Collider {
  readonly bvh: MeshBVH;
  /** Eye heights below this send the walker home. */
  readonly fallLimit: number;
  private readonly ray = new Ray(new Vector3(), new Vector3(0, -1, 0));
  private readonly box = new Box3();
  private readonly onTriangle = new Vector3();
  private readonly onSegment = new Vector3();
  private readonly push = new Vector3();

  /** Takes ownership of the geometry (already in world space). */
  constructor(readonly geometry: BufferGeometry) {
    this.bvh = new MeshBVH(geometry);
    geometry.computeBoundingBox();
    this.fallLimit = geometry.boundingBox!.min.y - FALL_BELOW_MESH;
  }

  /** First face straight below `from` within `maxDistance`, either side. */
  probe(from: Vector3, maxDistance: number): GroundHit | null {
    this.ray.origin.copy(from);
    const hit = this.bvh.raycastFirst(this.ray, DoubleSide, 0, maxDistance);
    if (!hit || hit.distance > maxDistance) return null;
    return { y: hit.point.y, slope: hit.face ? Math.abs(hit.face.normal.y) : 1 };
  }

  /**
   * Moves both segment ends out of every triangle closer than the radius; the
   * segment is changed in place. Returns how many pushes were made.
   */
  pushSegment(segment: Line3, radius: number): number {
    let pushes = 0;
    this.box.makeEmpty().expandByPoint(segment.start).expandByPoint(segment.end).expandByScalar(radius);
    this.bvh.shapecast({
      intersectsBounds: (bounds) => bounds.intersectsBox(this.box),
      intersectsTriangle: (triangle) => {
        const distance = triangle.closestPointToSegment(segment, this.onTriangle, this.onSegment);
        if (distance >= radius) return false;
        this.push.subVectors(this.onSegment, this.onTriangle);
        if (this.push.lengthSq() === 0) return false;
        this.push.normalize().multiplyScalar(radius - distance);
        segment.start.add(this.push);
        segment.end.add(this.push);
        pushes++;
        return false;
      },
    });
    return pushes;
  }

  dispose(): void {
    this.geometry.dispose();
  }
}
