// Which of a scene and its thinned stand-in Spark draws. Spark keeps showing
// what it last sorted until a newly visible mesh is generated and sorted, so a
// switch counts as made only once Spark displays the wanted mesh; until then
// the frame on the canvas (and the look that goes with it) stays.
import type { Scene } from 'three';
import type { SparkRenderer, SplatMesh } from '@sparkjsdev/spark';
import { thinnedMesh, type SplatSubset } from './splat-subset';

export class StandIn {
  private subset: SplatSubset | null = null;
  private budget = 0;
  /** Earlier copies, kept until Spark shows something else. */
  private retired: SplatSubset[] = [];
  private wanted: SplatMesh;
  private current: SplatSubset | null = null;

  constructor(private readonly spark: SparkRenderer, private readonly scene: Scene, private readonly whole: SplatMesh) {
    this.wanted = whole;
  }

  /** The thinned copy on screen, or null while the whole scene is. */
  get shown(): SplatSubset | null {
    return this.current;
  }

  /** Whether Spark is still preparing the mesh last asked for. */
  get switching(): boolean {
    return this.wanted !== (this.current?.mesh ?? this.whole);
  }

  /**
   * Wants about `budget` splats. The copy is made on first use, and again for
   * a new budget; until it is ready what is visible now stays visible.
   */
  wantSubset(budget: number): void {
    if (budget !== this.budget) this.replace(budget);
    if (this.subset?.mesh.isInitialized) this.want(this.subset.mesh);
  }

  /** Wants the whole scene, shown once Spark has it sorted. */
  wantWhole(): void {
    this.want(this.whole);
  }

  /** The whole scene, counted as shown at once (the caller waits for Spark itself). */
  showWhole(): void {
    this.want(this.whole);
    this.shows(null);
  }

  /** Notes what Spark displays now; true when that completed a switch. */
  settle(): boolean {
    if (!this.switching || !this.spark.display.mapping.some(({ node }) => node === this.wanted)) return false;
    this.shows(this.wanted === this.whole ? null : this.subset);
    return true;
  }

  dispose(): void {
    for (const copy of [...this.retired, this.subset]) copy?.mesh.dispose();
  }

  private want(mesh: SplatMesh): void {
    this.wanted = mesh;
    this.whole.visible = mesh === this.whole;
    for (const copy of [...this.retired, this.subset]) if (copy) copy.mesh.visible = mesh === copy.mesh;
  }

  private shows(copy: SplatSubset | null): void {
    this.current = copy;
    for (const old of this.retired.splice(0)) {
      this.scene.remove(old.mesh);
      old.mesh.dispose();
    }
  }

  private replace(budget: number): void {
    if (this.subset) this.retired.push(this.subset);
    this.budget = budget;
    this.subset = thinnedMesh(this.whole, budget);
    if (this.subset) this.scene.add(this.subset.mesh);
  }
}
