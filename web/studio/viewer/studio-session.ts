// One load of a scene into the studio stage, and everything that lives as
// long as that load: renderer, splat viewer, governor, frame loop, fly keys,
// visibility gating, context loss and disposal. The React component owns the
// texts and the rig; this class owns the GPU and the camera.
import { Vector3, WebGLRenderer } from 'three';
import type { DownloadProgress } from '../../scene/types';
import {
  cssZoomOf, gpuRendererString, IMMERSIVE_EVENT, isImmersive, isSoftwareGpu, isUltraOnIntegrated, ProfileGovernor,
  RENDER_CHOICE_EVENT, renderChoice, renderProfile, type RenderProfile, type RenderTier,
} from '../../shared/tiers';
import {
  applyPose, blendPose, FOCUS_DISTANCE, IDENTITY_POSE, introSplatScale, introStart, loopTime, movePose,
  sampleTimeline, soloPhase, type CameraPose, type MoveId, type Timeline,
} from '../moves';
import { lookFilter, type LookSettings } from '../look/look';
import { acceptsFlyKey, flyStep, heldDirection } from './fly-keys';
import { ParseLimit } from './parse-limit';
import { RenderBudget } from './render-budget';
import { SplatViewer, type SceneFormat } from './splat-viewer';
import { captureViews, MESSAGE_SCENE_NOT_READY } from '../sculpture/capture';
import type { CapturedImage } from '../sculpture/params';

export const MESSAGE_PARSE_TIMEOUT = '文件已下载，但场景解析超时。请关闭其他占用内存的页面后重试。';
export const MESSAGE_CONTEXT_LOST = '浏览器的三维画面被系统暂停了。请关闭其他占用内存的页面后重试，已保存的完整场景仍可使用。';
export const MESSAGE_INIT_FAILED = '查看器初始化失败';

const PARSE_LIMIT_MS = 120_000;
const INTRO_MS = 2600;
const SETTLE_MS = 500;
const STALL_MS = 15_000;
const FALLBACK_SIZE = { w: 960, h: 600 };

export type PreviewMode =
  | { kind: 'free' }
  | { kind: 'intro'; start: number }
  | { kind: 'solo'; preset: MoveId; start: number }
  | { kind: 'seq'; tl: Timeline; start: number };

export interface SessionEvents {
  onPhase(phase: 'download' | 'decode'): void;
  onProgress(progress: DownloadProgress): void;
  onTick(elapsed: number, stalled: boolean): void;
  onBytes(bytes: Uint8Array): void;
  onReady(stats: { points: number; bytes: number }): void;
  onError(message: string): void;
  onRatio(tier: RenderTier, ratio: number): void;
  /** A fly key took the camera from a solo or sequence preview. */
  onFreeFlight(): void;
}

export interface SessionInput {
  host: HTMLElement;
  format: SceneFormat;
  /** Resolves with the scene bytes (cached or downloaded) under the session's signal. */
  obtainBytes(signal: AbortSignal, onProgress: (p: DownloadProgress) => void): Promise<Uint8Array>;
  look: LookSettings;
  reducedMotion: boolean;
  /** Limit on parsing and the first depth sort; 120 s unless given. */
  parseLimitMs?: number;
}

const INTRO_FROM = introStart(IDENTITY_POSE);

function hostSize(host: HTMLElement) {
  return { w: host.clientWidth || FALLBACK_SIZE.w, h: host.clientHeight || FALLBACK_SIZE.h };
}

const nextPaint = () =>
  new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

export class StudioSession {
  readonly abort = new AbortController();
  viewer: SplatViewer | null = null;
  renderer: WebGLRenderer | null = null;
  baseFov = 50;
  readonly focusDistance = FOCUS_DISTANCE;
  private mode: PreviewMode = { kind: 'free' };
  private splatScale = 1;
  private look: LookSettings;
  private exportingFlag = false;
  private ready = false;
  private disposed = false;
  private cancelled = false;
  /** The render profile in force and the governor bounded by it. */
  private quality: ProfileGovernor | null = null;
  /** Splats drawn while the camera moves. */
  private budget: RenderBudget | null = null;
  private idleSupersampling = false;
  private loopHandle = 0;
  private previousStamp: number | undefined;
  private lastCameraChange = 0;
  /** Exact copy: float32 rounding would see a camera change on every frame. */
  private readonly cameraCopy = new Float64Array(16);
  private readonly held = new Set<string>();
  private ticker = 0;
  private resizeObserver: ResizeObserver | null = null;
  private intersection: IntersectionObserver | null = null;
  private intersecting = true;
  private gatingEnabled = false;
  private pendingPerfChoice = false;
  private contextGone = false;
  private parseLimit: ParseLimit | null = null;
  private readonly cleanups: (() => void)[] = [];

  constructor(private readonly input: SessionInput, private readonly events: SessionEvents) {
    this.look = input.look;
  }

  get exporting(): boolean {
    return this.exportingFlag;
  }

  set exporting(on: boolean) {
    this.exportingFlag = on;
  }

  get previewMode(): PreviewMode {
    return this.mode;
  }

  get currentProfile(): RenderProfile | null {
    return this.quality?.profile ?? null;
  }

  get governorRatio(): number {
    return this.quality?.ratio ?? 1;
  }

  private get live(): boolean {
    return !this.cancelled && !this.disposed && !this.contextGone;
  }

  /** Runs the whole load; errors end in `onError` unless the load was cancelled. */
  async run(): Promise<void> {
    const started = performance.now();
    let downloading = true;
    let lastProgressAt = started;
    let lastReceived = -1;
    this.ticker = window.setInterval(() => {
      const now = performance.now();
      this.events.onTick(Math.round((now - started) / 1000), downloading && now - lastProgressAt >= STALL_MS);
    }, 1000);
    const onProgress = (p: DownloadProgress) => {
      if (p.received !== lastReceived || p.phase === 'unpack') lastProgressAt = performance.now();
      lastReceived = p.received;
      this.events.onProgress(p);
    };
    try {
      const pending = this.input.obtainBytes(this.abort.signal, onProgress);
      // The render profile's one-off GPU probe runs while the bytes arrive.
      gpuRendererString();
      const bytes = await pending;
      if (!this.live || !this.input.host.isConnected) return;
      downloading = false;
      performance.mark('studio:bytes');
      this.events.onBytes(bytes);
      this.events.onPhase('decode');
      await nextPaint();
      performance.mark('studio:painted');
      if (!this.live) return;
      await this.start(bytes);
    } catch (error) {
      // A renderer call can fail on a lost context before the loss event arrives.
      const contextGone = this.contextGone || !!this.renderer?.getContext().isContextLost();
      window.clearInterval(this.ticker);
      this.dispose();
      if (this.cancelled) return;
      const message = (error as { message?: unknown } | null)?.message;
      this.events.onError(contextGone ? MESSAGE_CONTEXT_LOST : typeof message === 'string' && message ? message : MESSAGE_INIT_FAILED);
    }
  }

  private createRenderer(): WebGLRenderer {
    const { host } = this.input;
    const renderer = new WebGLRenderer({
      powerPreference: 'high-performance',
      antialias: false,
      precision: 'highp',
      preserveDrawingBuffer: true,
    });
    renderer.setPixelRatio(this.governorRatio * cssZoomOf(host));
    renderer.setClearColor(0x04060a, 1);
    const { w, h } = hostSize(host);
    renderer.setSize(w, h, false);
    const canvas = renderer.domElement;
    canvas.style.display = 'block';
    canvas.style.width = '100%';
    canvas.style.height = '100%';
    const onLost = (e: Event) => this.contextLost(e);
    canvas.addEventListener('webglcontextlost', onLost);
    this.cleanups.push(() => canvas.removeEventListener('webglcontextlost', onLost));
    host.appendChild(canvas);
    return renderer;
  }

  private setupProfile(): void {
    this.quality = new ProfileGovernor(renderProfile());
    this.events.onRatio(this.quality.profile.tier, this.quality.ratio);
  }

  private async start(bytes: Uint8Array): Promise<void> {
    const { host } = this.input;
    this.setupProfile();
    const renderer = (this.renderer = this.createRenderer());
    const viewer = (this.viewer = new SplatViewer({ host, renderer, plainQuads: isSoftwareGpu() }));
    this.budget = new RenderBudget(viewer, isSoftwareGpu());
    this.observeResize();
    performance.mark('studio:renderer');
    const limit = (this.parseLimit = new ParseLimit(this.input.parseLimitMs ?? PARSE_LIMIT_MS, MESSAGE_PARSE_TIMEOUT));
    try {
      await this.parse(viewer, bytes, limit);
    } finally {
      limit.clear();
      this.parseLimit = null;
    }
    performance.mark('studio:sorted');
    if (!this.live) return;
    const { camera } = viewer;
    viewer.render();
    performance.mark('studio:first-frame');
    // The first frame shows this pose: free mode redraws only once it changes.
    this.cameraCopy.set(camera.matrixWorld.elements);
    viewer.start();
    this.ready = true;
    window.clearInterval(this.ticker);
    this.mode = this.input.reducedMotion ? { kind: 'free' } : { kind: 'intro', start: performance.now() };
    this.events.onReady({ points: viewer.splatCount, bytes: bytes.byteLength });
    this.installInputs();
    this.startGating();
  }

  /** Parses the scene, sets up the camera and waits for the first depth sort, all within the limit. */
  private async parse(viewer: SplatViewer, bytes: Uint8Array, limit: ParseLimit): Promise<void> {
    const added = viewer.addScene({ bytes, format: this.input.format });
    // Spark parses in a worker; the splat shaders compile meanwhile.
    const compiled = viewer.compileShaders();
    compiled.catch(() => undefined); // a failed parse is the error to report
    await limit.within(added);
    performance.mark('studio:parsed');
    await limit.within(compiled);
    if (!this.live) return;
    this.configureControls();
    const { camera } = viewer;
    this.baseFov = camera.fov;
    this.resizeToHost();
    camera.up.set(0, 1, 0);
    camera.updateProjectionMatrix();
    this.applyLook(this.look);
    viewer.controls.enabled = this.input.reducedMotion;
    if (!this.input.reducedMotion) {
      this.applyPose(INTRO_FROM);
      this.setSplatScaleFactor(introSplatScale(0));
    }
    // The first frame waits for the first depth sort, so it shows the scene.
    await limit.within(viewer.prepareFrame());
    await limit.within(viewer.sortSettled());
  }

  private configureControls(): void {
    const c = this.viewer!.controls;
    c.target.set(0, 0, -FOCUS_DISTANCE);
    c.enablePan = c.enableZoom = c.enableRotate = true;
    c.screenSpacePanning = true;
    c.panSpeed = 1.2;
    c.zoomSpeed = 1.2;
    c.rotateSpeed = 0.9;
    c.minDistance = 0.01;
    c.maxDistance = 50;
    c.minPolarAngle = 0;
    c.maxPolarAngle = Math.PI;
    c.enableDamping = true;
    c.dampingFactor = 0.08;
    c.stopListenToKeyEvents();
    c.update();
  }

  // ---- sizing -------------------------------------------------------------

  private observeResize(): void {
    this.resizeObserver = new ResizeObserver(() => {
      if (this.exportingFlag || !this.renderer) return;
      this.applyRatio(this.governorRatio);
    });
    this.resizeObserver.observe(this.input.host);
  }

  private resizeToHost(): void {
    const { w, h } = hostSize(this.input.host);
    this.renderer!.setSize(w, h, false);
    const camera = this.viewer?.camera;
    if (camera) {
      camera.aspect = w / h;
      camera.updateProjectionMatrix();
    }
  }

  /** Pixel ratio × the host's CSS zoom, renderer resized to the host, redraw. */
  applyRatio(ratio: number): void {
    if (!this.renderer) return;
    const pixelRatio = ratio * cssZoomOf(this.input.host);
    if (this.viewer) this.viewer.setPixelRatio(pixelRatio);
    else this.renderer.setPixelRatio(pixelRatio);
    this.resizeToHost();
    this.viewer?.requestRedraw();
  }

  private setIdleSupersampling(on: boolean): void {
    if (this.idleSupersampling === on || !this.quality) return;
    this.idleSupersampling = on;
    this.applyRatio(on ? this.quality.profile.maxPixelRatio : this.governorRatio);
  }

  /** Takes a new render choice: at once, or after an export when one runs. */
  private onPerfChange = () => {
    if (this.exportingFlag) {
      this.pendingPerfChoice = true;
      return;
    }
    this.applyRenderChoice();
  };

  applyRenderChoice(): void {
    this.pendingPerfChoice = false;
    if (!this.quality) return;
    const profile = renderProfile(renderChoice());
    const ratio = this.quality.useProfile(profile);
    this.idleSupersampling = false;
    this.applyRatio(ratio);
    this.events.onRatio(profile.tier, ratio);
  }

  /** Whether a render choice arrived during an export. */
  get renderChoiceChanged(): boolean {
    return this.pendingPerfChoice;
  }

  // ---- camera -------------------------------------------------------------

  applyPose(pose: CameraPose): void {
    if (this.viewer) applyPose(this.viewer.camera, pose, this.baseFov);
  }

  setSplatScaleFactor(f: number): void {
    this.splatScale = f;
    try {
      this.viewer?.setSplatScale(f * this.look.size);
    } catch {
      // a failed scale update leaves the previous size
    }
  }

  applyLook(look: LookSettings): void {
    this.look = look;
    if (!this.renderer) return;
    this.setSplatScaleFactor(this.splatScale);
    const filter = lookFilter(look);
    this.renderer.domElement.style.filter = filter === 'none' ? '' : filter;
    this.viewer?.requestRedraw();
  }

  /** "free" returns to the home pose and free navigation; a move id loops that move. */
  setPreviewMode(id: MoveId | 'free'): void {
    const viewer = this.viewer;
    if (viewer) this.setSplatScaleFactor(1);
    if (id !== 'free') {
      this.mode = { kind: 'solo', preset: id, start: performance.now() };
      if (viewer) viewer.controls.enabled = false;
      return;
    }
    this.mode = { kind: 'free' };
    if (!viewer) return;
    const { camera, controls } = viewer;
    camera.fov = this.baseFov;
    camera.up.set(0, 1, 0);
    camera.position.set(0, 0, 0);
    camera.lookAt(0, 0, -FOCUS_DISTANCE);
    camera.updateProjectionMatrix();
    controls.target.set(0, 0, -FOCUS_DISTANCE);
    controls.enabled = true;
    controls.update();
    viewer.requestRedraw();
  }

  /** Plays a timeline in a loop; the orbit controls rest meanwhile. */
  playSequence(tl: Timeline): void {
    this.mode = { kind: 'seq', tl, start: performance.now() };
    if (this.viewer) this.viewer.controls.enabled = false;
  }

  /** Free flight from wherever the camera is now. */
  private takeOverFromPreview(): void {
    const { camera, controls } = this.viewer!;
    this.mode = { kind: 'free' };
    this.setSplatScaleFactor(1);
    camera.up.set(0, 1, 0);
    camera.fov = this.baseFov;
    camera.updateProjectionMatrix();
    const dir = camera.getWorldDirection(new Vector3());
    controls.target.copy(camera.position).addScaledVector(dir, FOCUS_DISTANCE);
    controls.enabled = true;
    controls.update();
    this.events.onFreeFlight();
  }

  /**
   * The line sculpture's three pictures of the scene. The studio's loops stay
   * off the camera meanwhile (free mode, no drawing of their own); mode,
   * camera and controls are back as they were afterwards, also on failure.
   */
  async captureThreeViews(): Promise<CapturedImage[]> {
    const viewer = this.viewer;
    if (!this.ready || !this.live || !viewer || this.exportingFlag) throw new Error(MESSAGE_SCENE_NOT_READY);
    const mode = this.mode;
    this.mode = { kind: 'free' };
    this.exportingFlag = true;
    viewer.stop();
    viewer.drawAll();
    try {
      return await captureViews(viewer, this.baseFov);
    } finally {
      this.mode = mode;
      this.exportingFlag = false;
      // Free navigation counts the restored camera as settled, not as a move.
      this.cameraCopy.set(viewer.camera.matrixWorld.elements);
      viewer.requestRedraw();
      this.reevaluateVisibility();
    }
  }

  // ---- frame loop ---------------------------------------------------------

  private frame = (now: number) => {
    this.loopHandle = requestAnimationFrame(this.frame);
    const dt = this.previousStamp === undefined ? 0 : Math.min(0.1, (now - this.previousStamp) / 1000);
    this.previousStamp = now;
    if (isImmersive()) {
      this.previousStamp = undefined;
      return;
    }
    const hidden = document.hidden;
    const quality = this.quality!;
    const r = quality.tick(now, this.exportingFlag || hidden || this.idleSupersampling);
    if (typeof r === 'number' && !this.idleSupersampling) {
      this.applyRatio(r);
      this.events.onRatio(quality.profile.tier, r);
    }
    if (this.exportingFlag || hidden) return;
    this.fly(dt);
    this.drive(now);
  };

  private drive(now: number): void {
    const viewer = this.viewer!;
    const mode = this.mode;
    switch (mode.kind) {
      case 'intro': {
        const u = (now - mode.start) / INTRO_MS;
        if (u >= 1) {
          this.setSplatScaleFactor(1);
          this.applyPose(IDENTITY_POSE);
          this.mode = { kind: 'free' };
          viewer.controls.target.set(0, 0, -FOCUS_DISTANCE);
          viewer.controls.enabled = true;
          viewer.controls.update();
          return;
        }
        this.applyPose(blendPose(INTRO_FROM, IDENTITY_POSE, u));
        this.setSplatScaleFactor(introSplatScale(u));
        break;
      }
      case 'solo':
        this.applyPose(movePose(mode.preset, soloPhase(mode.preset, now - mode.start)));
        break;
      case 'seq': {
        const sample = sampleTimeline(mode.tl, loopTime(mode.tl, now - mode.start));
        this.applyPose(sample.pose);
        this.setSplatScaleFactor(sample.splatScale);
        break;
      }
      case 'free':
        this.settleFree(now);
        return;
    }
    this.budget?.moving(now);
    viewer.requestRedraw();
    this.setIdleSupersampling(false);
  }

  private settleFree(now: number): void {
    const viewer = this.viewer!;
    const m = viewer.camera.matrixWorld.elements;
    if (m.some((v, i) => v !== this.cameraCopy[i])) {
      this.cameraCopy.set(m);
      this.lastCameraChange = now;
      this.setIdleSupersampling(false);
    }
    if (now - this.lastCameraChange < SETTLE_MS) {
      this.budget?.moving(now);
      viewer.requestRedraw();
      return;
    }
    this.budget?.rest();
    if (!this.idleSupersampling && this.quality && isUltraOnIntegrated(this.quality.profile)) this.setIdleSupersampling(true);
  }

  private fly(dt: number): void {
    if (this.held.size === 0) return;
    if (this.mode.kind === 'intro') return;
    if (this.mode.kind === 'solo' || this.mode.kind === 'seq') this.takeOverFromPreview();
    const { camera, controls } = this.viewer!;
    const step = flyStep(camera, heldDirection(this.held), dt);
    if (step.lengthSq() === 0) return;
    camera.position.add(step);
    controls.target.add(step);
    controls.update();
  }

  private installInputs(): void {
    const onKeyDown = (e: KeyboardEvent) => {
      if (!acceptsFlyKey(e, this.input.host, this.ready && !this.exportingFlag)) return;
      e.preventDefault();
      this.held.add(e.code);
    };
    const onKeyUp = (e: KeyboardEvent) => {
      if (this.held.delete(e.code)) e.preventDefault();
    };
    const clearHeld = () => this.held.clear();
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    window.addEventListener('blur', clearHeld);
    document.addEventListener('visibilitychange', clearHeld);
    window.addEventListener(RENDER_CHOICE_EVENT, this.onPerfChange);
    this.cleanups.push(() => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('keyup', onKeyUp);
      window.removeEventListener('blur', clearHeld);
      document.removeEventListener('visibilitychange', clearHeld);
      window.removeEventListener(RENDER_CHOICE_EVENT, this.onPerfChange);
    });
  }

  // ---- visibility gating --------------------------------------------------

  private startGating(): void {
    this.gatingEnabled = true;
    this.intersection = new IntersectionObserver((entries) => {
      this.intersecting = entries[entries.length - 1].isIntersecting;
      this.reevaluateVisibility();
    });
    this.intersection.observe(this.input.host);
    const reevaluate = () => this.reevaluateVisibility();
    document.addEventListener('visibilitychange', reevaluate);
    window.addEventListener(IMMERSIVE_EVENT, reevaluate);
    this.cleanups.push(() => {
      document.removeEventListener('visibilitychange', reevaluate);
      window.removeEventListener(IMMERSIVE_EVENT, reevaluate);
      this.intersection?.disconnect();
    });
    this.reevaluateVisibility();
  }

  /** Pauses everything while the stage cannot be seen; resumes otherwise. */
  reevaluateVisibility(): void {
    const viewer = this.viewer;
    if (!this.live || !this.gatingEnabled || this.exportingFlag || !viewer) return;
    if (!this.intersecting || document.hidden || isImmersive()) {
      viewer.stop();
      this.stopLoop();
      this.quality?.tick(performance.now(), true);
      return;
    }
    if (!viewer.running) {
      viewer.requestRedraw();
      viewer.start();
    }
    if (!this.loopHandle) this.loopHandle = requestAnimationFrame(this.frame);
  }

  stopLoop(): void {
    cancelAnimationFrame(this.loopHandle);
    this.loopHandle = 0;
    this.previousStamp = undefined;
  }

  // ---- failure and teardown -----------------------------------------------

  private contextLost(e: Event): void {
    e.preventDefault();
    if (!this.live) return;
    this.contextGone = true;
    window.clearInterval(this.ticker);
    this.stopLoop();
    this.viewer?.stop();
    this.gatingEnabled = false;
    this.ready = false;
    this.events.onError(MESSAGE_CONTEXT_LOST);
    this.parseLimit?.fail(new Error(MESSAGE_CONTEXT_LOST));
  }

  /** Ends the load: aborts the download and releases the GPU. */
  cancel(): void {
    this.cancelled = true;
    this.abort.abort();
    window.clearInterval(this.ticker);
    this.exportingFlag = false;
    this.dispose();
  }

  private dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.gatingEnabled = false;
    this.cleanups.splice(0).forEach((f) => f());
    this.stopLoop();
    this.resizeObserver?.disconnect();
    const { viewer, renderer } = this;
    this.viewer = null;
    try {
      viewer?.stop();
      viewer?.controls.stopListenToKeyEvents();
    } catch {
      // already torn down
    }
    void (async () => {
      try {
        await viewer?.dispose();
      } catch {
        // renderer errors on disposal do not matter
      }
      renderer?.dispose();
      // Hand the context back now: browsers cap live contexts per page, and
      // reloads and work switches would otherwise pile them up.
      renderer?.forceContextLoss();
      renderer?.domElement.remove();
    })();
  }
}
