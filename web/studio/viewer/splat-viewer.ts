// The one wrapper around the Gaussian-splat renderer. The studio, the export,
// the landing scenes and the world explorer all reach Spark only through this
// module, so option choices (sorting, colour, precision) live in one place.
import { PerspectiveCamera, Scene, Vector3, type IUniform, type ShaderMaterial, type WebGLRenderer } from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { SparkRenderer, SplatFileType, SplatMesh } from '@sparkjsdev/spark';
import { FOCUS_DISTANCE } from '../moves/pose';
import { PlainQuads } from './plain-quads';
import type { MovingLook } from './render-budget';
import { StandIn } from './stand-in';

export type SceneFormat = 'ply' | 'splat' | 'ksplat';

const FILE_TYPES: Record<SceneFormat, SplatFileType> = {
  ply: SplatFileType.PLY,
  splat: SplatFileType.SPLAT,
  ksplat: SplatFileType.KSPLAT,
};
export type Quaternion4 = readonly [number, number, number, number];

/** Half turn about X: the reconstruction's y-down, z-forward frame shown y-up, looking along −z. */
export const SCENE_ORIENTATION: Quaternion4 = [1, 0, 0, 0];

export interface SplatViewerOptions {
  /** Element whose size the caller mirrors into the renderer. */
  host: HTMLElement;
  /** WebGL renderer made by the caller (context attributes are the caller's choice). */
  renderer: WebGLRenderer;
  fov?: number;
  /** Called after every frame the viewer drew itself. */
  onFrame?: () => void;
  /** Draw the splats as one plain draw instead of an instanced one (pays on a software renderer). */
  plainQuads?: boolean;
}

export interface AddSceneOptions {
  bytes: Uint8Array;
  format: SceneFormat;
  orientation?: Quaternion4;
}

const SORT_POLL_MS = 4;

// Lines of Spark's splat vertex shader: its uniform block, and where each
// splat's covariance is built from its scales.
const UNIFORMS_LINE = 'uniform float focalAdjustment;';
const SCALES_CALL = 'scaleQuaternionToMatrix(scales, viewQuaternion)';

/**
 * Adds a `splatScale` uniform to Spark's splat shader that multiplies every
 * splat's scales when drawn. The generated splats and their depth order stay
 * untouched, so a size change costs one redraw instead of regenerating and
 * re-sorting every splat. Should a Spark update reword these lines, the size
 * stays at 1 (the studio page test notices).
 */
function addScaleUniform(material: ShaderMaterial, scale: IUniform<number>): void {
  material.uniforms.splatScale = scale;
  material.vertexShader = material.vertexShader
    .replace(UNIFORMS_LINE, `${UNIFORMS_LINE}\nuniform float splatScale;`)
    .replace(SCALES_CALL, 'scaleQuaternionToMatrix(scales * splatScale, viewQuaternion)');
}

export class SplatViewer {
  readonly host: HTMLElement;
  readonly renderer: WebGLRenderer;
  readonly scene = new Scene();
  readonly camera: PerspectiveCamera;
  readonly controls: OrbitControls;
  private readonly spark: SparkRenderer;
  private mesh: SplatMesh | null = null;
  private readonly scale: IUniform<number> = { value: 1 };
  private splatScale = 1;
  private readonly plainQuads: PlainQuads | null;
  private standIn: StandIn | null = null;
  /** Pixel ratio of the whole scene; the stand-in is drawn at its moving look's share of it. */
  private pixelRatio: number;
  private movingLook: MovingLook | null = null;
  private readonly stillStdDev: number;
  private loopHandle = 0;
  private dirty = true;
  private frames = 0;
  private disposed = false;
  /** Exact copy: float32 rounding would see a camera change on every frame. */
  private readonly lastMatrix = new Float64Array(16);
  private lastFov = 0;
  private lastAspect = 0;
  private readonly onFrame?: () => void;

  constructor({ host, renderer, fov = 50, onFrame, plainQuads = false }: SplatViewerOptions) {
    this.host = host;
    this.renderer = renderer;
    this.pixelRatio = renderer.getPixelRatio();
    this.onFrame = onFrame;
    const w = host.clientWidth || 960;
    const h = host.clientHeight || 600;
    this.camera = new PerspectiveCamera(fov, w / h, 0.1, 1000);
    this.camera.up.set(0, 1, 0);
    this.camera.position.set(0, 0, 0);
    this.camera.lookAt(0, 0, -FOCUS_DISTANCE);
    this.spark = new SparkRenderer({ renderer, onDirty: () => this.requestRedraw() });
    // Float distances sorted radially in Spark's worker; no level-of-detail
    // tree so every splat of the reconstruction is drawn as loaded.
    this.spark.enableLod = false;
    this.stillStdDev = this.spark.maxStdDev;
    // Every quad winds the same way, so of the two passes three.js makes for a
    // double-sided transparent material one culls every splat: skip it.
    this.spark.material.forceSinglePass = true;
    addScaleUniform(this.spark.material, this.scale);
    this.plainQuads = plainQuads ? PlainQuads.install(this.spark) : null;
    this.scene.add(this.spark);
    this.controls = new OrbitControls(this.camera, renderer.domElement);
    this.controls.target.set(0, 0, -FOCUS_DISTANCE);
    this.controls.addEventListener('change', () => this.requestRedraw());
  }

  /** Adds one scene, parsed in one piece; rejects when parsing fails. */
  async addScene({ bytes, format, orientation = SCENE_ORIENTATION }: AddSceneOptions): Promise<void> {
    const mesh = new SplatMesh({
      fileBytes: bytes,
      fileType: FILE_TYPES[format],
      lod: false,
    });
    // Colour without view-dependent terms.
    mesh.maxSh = 0;
    mesh.quaternion.set(...orientation);
    this.mesh = mesh;
    this.scene.add(mesh);
    await mesh.initialized;
    if (this.disposed) return;
    mesh.updateMatrixWorld(true);
    this.plainQuads?.reserve(mesh.numSplats);
    this.standIn = new StandIn(this.spark, this.scene, mesh);
    this.requestRedraw();
  }

  get splatCount(): number {
    return this.mesh?.packedSplats?.numSplats ?? 0;
  }

  /** Centre of splat i in world coordinates (scene orientation applied). */
  splatCenter(i: number, out = new Vector3()): Vector3 {
    const packed = this.mesh?.packedSplats;
    if (!packed || !this.mesh) return out.set(0, 0, 0);
    return out.copy(packed.getSplat(i).center).applyMatrix4(this.mesh.matrixWorld);
  }

  /** Multiplies every splat's scale when drawn. */
  setSplatScale(f: number): void {
    this.splatScale = f;
    this.updateScale();
  }

  private updateScale(): void {
    const value = this.splatScale * (this.standIn?.shown?.growth ?? 1);
    if (this.scale.value === value) return;
    this.scale.value = value;
    this.requestRedraw();
  }

  /** Pixel ratio of the whole scene's frames (the caller's, CSS zoom included). */
  setPixelRatio(ratio: number): void {
    this.pixelRatio = ratio;
    this.applyLook();
  }

  private applyLook(): void {
    const look = this.standIn?.shown ? this.movingLook : null;
    const ratio = this.pixelRatio * (look?.pixelScale ?? 1);
    if (this.renderer.getPixelRatio() !== ratio) this.renderer.setPixelRatio(ratio);
    this.spark.maxStdDev = look?.maxStdDev ?? this.stillStdDev;
  }

  /**
   * Draws about `budget` splats, grown to stay closed, in the moving `look`
   * instead of the whole scene, until `refine` or `drawAll`. The thinned copy
   * is made on first use (and again for a new budget); the last frame stays on
   * the canvas until Spark has the copy sorted.
   */
  drawSubset(budget: number, look: MovingLook): void {
    this.movingLook = look;
    this.standIn?.wantSubset(budget);
  }

  /** Back to every splat once Spark has the whole scene sorted; the last frame stays until then. */
  refine(): void {
    this.standIn?.wantWhole();
  }

  /** Back to every splat at once, for a caller that waits for the sort itself. */
  drawAll(): void {
    this.standIn?.showWhole();
    this.showSwitched();
  }

  /** Splats drawn now: the whole scene or the thinned copy. */
  get drawnSplats(): number {
    return this.standIn?.shown?.count ?? this.splatCount;
  }

  /** Budget of the thinned copy on screen; null while the whole scene is. */
  get shownBudget(): number | null {
    return this.standIn?.shown?.budget ?? null;
  }

  private showSwitched(): void {
    this.updateScale();
    this.applyLook();
    this.requestRedraw();
  }

  /**
   * While Spark prepares the other mesh nothing is drawn; the update that
   * drawing would run is run here instead. True while that lasts.
   */
  private switching(): boolean {
    const standIn = this.standIn;
    if (!standIn?.switching) return false;
    if (standIn.settle()) {
      this.showSwitched();
      return false;
    }
    void this.spark.update({ scene: this.scene, camera: this.camera }).catch(() => undefined);
    return true;
  }

  /** Whether a depth sort is queued or running. */
  get sorting(): boolean {
    return this.spark.sorting || this.spark.sortDirty;
  }

  /** Settles once no depth sort is queued or running (or after maxMs). */
  async sortSettled(maxMs = Infinity): Promise<void> {
    const until = performance.now() + maxMs;
    while (!this.disposed && this.sorting && performance.now() < until) {
      await new Promise((r) => setTimeout(r, SORT_POLL_MS));
    }
  }

  /** Compiles the splat shaders for the current camera before the first frame. */
  async compileShaders(): Promise<void> {
    await this.renderer.compileAsync(this.scene, this.camera);
  }

  /**
   * Blocks until the GPU has drawn everything queued. Chromium's `finish()`
   * returns before that; reading back a pixel does not.
   */
  waitForGpu(): void {
    const gl = this.renderer.getContext();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
  }

  requestRedraw(): void {
    this.dirty = true;
  }

  /** Frames drawn so far, the first one included. */
  get framesDrawn(): number {
    return this.frames;
  }

  /** Camera position of the last frame drawn. */
  get drawnPosition(): [number, number, number] {
    const m = this.lastMatrix;
    return [m[12], m[13], m[14]];
  }

  /**
   * The last frame shows the current camera with every splat in a finished
   * depth order and nothing asks for another: what is on the canvas is the
   * final picture.
   */
  get atRest(): boolean {
    return !this.dirty && !this.sorting && !this.cameraChanged() && !this.standIn?.shown && !this.standIn?.switching;
  }

  /** Runs the per-frame updates (controls damping, splat generation and sort). */
  update(): void {
    if (this.controls.enabled) this.controls.update();
    this.camera.updateMatrixWorld();
  }

  render(): void {
    this.renderer.render(this.scene, this.camera);
    this.frames++;
    this.dirty = false;
    this.rememberCamera();
  }

  /** Prepares Spark for a deterministic frame: generation and sort for this camera. */
  async prepareFrame(): Promise<void> {
    this.update();
    await this.spark.update({ scene: this.scene, camera: this.camera });
  }

  get running(): boolean {
    return this.loopHandle !== 0;
  }

  /** Starts the self-driven loop, which draws only on a camera change or request. */
  start(): void {
    if (this.running || this.disposed) return;
    const frame = () => {
      this.loopHandle = requestAnimationFrame(frame);
      this.update();
      if (this.switching()) return;
      if (this.dirty || this.cameraChanged()) {
        this.render();
        this.onFrame?.();
      }
    };
    this.loopHandle = requestAnimationFrame(frame);
  }

  stop(): void {
    cancelAnimationFrame(this.loopHandle);
    this.loopHandle = 0;
  }

  private cameraChanged(): boolean {
    const m = this.camera.matrixWorld.elements;
    if (this.camera.fov !== this.lastFov || this.camera.aspect !== this.lastAspect) return true;
    for (let i = 0; i < 16; i++) if (m[i] !== this.lastMatrix[i]) return true;
    return false;
  }

  private rememberCamera(): void {
    this.lastMatrix.set(this.camera.matrixWorld.elements);
    this.lastFov = this.camera.fov;
    this.lastAspect = this.camera.aspect;
  }

  /** Releases the scene, Spark's workers and the controls; the renderer stays the caller's. */
  async dispose(): Promise<void> {
    if (this.disposed) return;
    this.disposed = true;
    this.stop();
    this.controls.dispose();
    this.standIn?.dispose();
    this.mesh?.dispose();
    this.spark.dispose();
  }
}
