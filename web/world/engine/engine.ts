// The walk/fly explorer: one splat world in a container element, loaded by
// detail level through the world cache, with an optional fitted collision
// mesh, rendered only while something changes.
import { Euler, PerspectiveCamera, Scene, Vector3, WebGLRenderer } from 'three';
import type { SplatMesh } from '@sparkjsdev/spark';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { Collider } from './collider';
import { collisionGeometry, fitCollider, sampleSplats } from './collider-fit';
import { FrameGovernor, targetFrameMs } from './frame-governor';
import { bindInput } from './input';
import { LEVELS, availableLevels, fileNameOf, formatOf, planLevels, resolveLevel, type LevelFiles } from './levels';
import { KEY_ACTIONS, Walker, type Mode } from './movement';
import { createSplatRenderer, loadSplatMesh, splatAccess, splatCount, splatsBusy } from './splat-layer';
import { browserServices, downloadCached, isCached, type FetchPriority } from './world-cache';
import { groundHeight, worldTransform, type WorldFrame } from './world-frame';

export interface WorldAssets extends WorldFrame {
  splats: LevelFiles;
  format?: string;
  collider?: string;
}

export interface QualityReport {
  shown: string;
  loading: string | null;
  progress: number;
  auto: boolean;
}

export interface WorldEngineOptions {
  container: HTMLElement;
  assets: WorldAssets;
  pixelRatio: number;
  minPixelRatio?: number;
  stillPixelRatio?: number;
  mode?: Mode;
  eyeHeight?: number;
  reducedMotion?: boolean;
  quality?: string;
  startQuality?: string;
  autoQuality?: boolean;
  maxFps?: number;
  spawn?: { position?: [number, number, number]; yaw?: number; pitch?: number };
  bounds?: { radius?: number };
  onProgress?: (fraction: number) => void;
  onReady?: () => void;
  onError?: (error: Error) => void;
  onStats?: (stats: { fps: number; splats: number; pixelRatio: number }) => void;
  onQuality?: (report: QualityReport) => void;
  onFirstMove?: () => void;
}

const CLEAR_COLOR = 0x0b0c0d;
const COLLIDER_GRACE_MS = 1500;
/** How long "ready" waits for a frame that shows the sorted splats (a slow software sort). */
const FIRST_FRAME_GRACE_MS = 10_000;
const UPGRADE_PAUSE_MS = 400;
const SWAP_OVERLAP_MS = 120;
const UPGRADE_CHECK_MS = 1000;
const CANVAS_STYLE = 'display:block;width:100%;height:100%;touch-action:none;outline:none';

const round3 = (x: number) => Math.round(x * 1000) / 1000;
const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const asError = (e: unknown) => (e instanceof Error ? e : new Error(String(e)));

function parseGlb(bytes: Uint8Array) {
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
  return new Promise<import('three').Object3D>((resolve, reject) =>
    new GLTFLoader().parse(buffer, '', (gltf) => resolve(gltf.scene), reject),
  );
}

export class WorldEngine {
  private readonly o: WorldEngineOptions;
  private readonly services = browserServices();
  private readonly abort = new AbortController();
  private readonly world;
  private readonly available: number[];
  private readonly renderer: WebGLRenderer;
  private readonly canvas: HTMLCanvasElement;
  private readonly scene = new Scene();
  private readonly camera: PerspectiveCamera;
  private readonly spark;
  private readonly walker: Walker;
  private readonly governor: FrameGovernor;
  private readonly stillRatio: number;
  private readonly unbindInput: () => void;
  private readonly resizeObserver: ResizeObserver | null;
  private readonly qualityTimer: ReturnType<typeof setInterval>;

  private ready = false;
  private paused = false;
  private disposed = false;
  private userMoved = false;
  private firstMoveReported = false;
  private looping = false;
  private firstFrame = true;
  private skipSample = true;
  private budget = 0;
  private stillShown = false;
  private lastFrameAt = 0;
  private lastRenderAt = -1;
  private readonly lastPose = { position: new Vector3(NaN, NaN, NaN), yaw: NaN, pitch: NaN };
  private statIntervals = 0;
  private statFrames = 0;

  private auto: boolean;
  private shown = -1;
  private goal = -1;
  private cap = -1;
  private loading: number | null = null;
  private loadingProgress = 0;
  private generation = 0;
  private upgrading = false;
  private mesh: SplatMesh | null = null;
  private readonly retiring = new Set<SplatMesh>();
  private collider: Collider | null = null;
  private firstShown!: () => void;
  private readonly shownOnce = new Promise<void>((resolve) => (this.firstShown = resolve));
  private sortedFrameDrawn = false;
  private drewSorted!: () => void;
  private readonly drawnOnce = new Promise<void>((resolve) => (this.drewSorted = resolve));

  constructor(options: WorldEngineOptions) {
    this.o = options;
    const { assets } = options;
    this.world = worldTransform(assets);
    this.available = availableLevels(assets.splats);
    this.auto = options.autoQuality !== false;

    const top = Math.max(0.5, options.pixelRatio);
    const floor = Math.min(top, options.minPixelRatio ?? Math.max(0.75, top * 0.5));
    this.stillRatio = Math.max(top, options.stillPixelRatio ?? top);
    this.governor = new FrameGovernor(targetFrameMs(options.maxFps), top, floor, top);

    this.renderer = new WebGLRenderer({ antialias: false, alpha: false, powerPreference: 'high-performance' });
    this.renderer.setClearColor(CLEAR_COLOR, 1);
    this.renderer.setPixelRatio(top);
    this.canvas = this.renderer.domElement;
    this.canvas.style.cssText = CANVAS_STYLE;
    this.canvas.tabIndex = -1;
    this.canvas.setAttribute('aria-label', '可以走进去的三维世界');
    options.container.appendChild(this.canvas);
    this.camera = new PerspectiveCamera(62, 1, 0.1, 2000);
    this.spark = createSplatRenderer(this.renderer, () => this.requestRender(2));
    this.scene.add(this.spark);

    const spawn = options.spawn ?? {};
    const [x, y, z] = spawn.position ?? [0, groundHeight(assets), 0];
    this.walker = new Walker({
      spawn: { position: new Vector3(x, y, z), yaw: spawn.yaw ?? 0, pitch: spawn.pitch ?? 0 },
      mode: options.mode ?? 'walk',
      eyeHeight: options.eyeHeight ?? 1.6,
      boundsRadius: options.bounds?.radius ?? 6,
      reducedMotion: options.reducedMotion ?? false,
    });

    this.unbindInput = bindInput(this.canvas, this.inputSink());
    this.resizeObserver = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => this.resize());
    this.resizeObserver?.observe(options.container);
    this.qualityTimer = setInterval(() => this.upgradeCheck(), UPGRADE_CHECK_MS);
    this.resize();
    void this.start();
  }

  // ---- handle ----

  async setQuality(level: string): Promise<void> {
    if (this.disposed || this.available.length === 0) return;
    this.auto = false;
    const wanted = resolveLevel(this.available, level);
    this.goal = this.cap = wanted;
    this.generation++;
    this.loading = null;
    this.reportQuality();
    if (wanted === this.shown) return;
    const request = this.generation + 1;
    try {
      await this.loadLevel(wanted, 'high', false);
    } catch (error) {
      if (this.generation === request && !this.disposed) {
        this.loading = null;
        this.goal = this.cap = Math.max(0, this.shown);
        this.reportQuality();
      }
      throw error;
    }
  }

  /** Takes fresh links to the same files (signed links expire); later loads use them. */
  updateLinks(assets: Pick<WorldAssets, 'splats' | 'collider'>): void {
    this.o.assets = { ...this.o.assets, splats: { ...this.o.assets.splats, ...assets.splats }, collider: assets.collider ?? this.o.assets.collider };
  }

  setAutoQuality(on: boolean): void {
    this.auto = on;
    if (!on) return;
    this.cap = this.available[this.available.length - 1] ?? -1;
    this.reportQuality();
  }

  setMode(mode: Mode): void {
    if (this.walker.setMode(mode)) this.requestRender();
  }

  setPixelRatio(r: number): void {
    this.governor.setRatio(r);
    this.stillShown = false;
    this.applyRatio(this.governor.ratio);
    this.requestRender();
  }

  resetView(): void {
    if (!this.ready) return;
    this.walker.startReset();
    this.requestRender();
  }

  setPaused(p: boolean): void {
    this.paused = p;
    if (p) this.stopLoop();
    else if (!document.hidden && !this.disposed) this.requestRender();
  }

  setMoveInput(x: number, y: number): void {
    this.walker.moveX = Math.max(-1, Math.min(1, x));
    this.walker.moveY = Math.max(-1, Math.min(1, y));
    if (Math.hypot(this.walker.moveX, this.walker.moveY) > 0.1) this.noteMove();
    this.requestRender();
  }

  look(dx: number, dy: number): void {
    if (this.walker.look(dx, dy, this.camera.fov)) this.noteMove();
    this.requestRender();
  }

  capture(): Promise<Blob> {
    this.renderer.render(this.scene, this.camera);
    return new Promise((resolve, reject) =>
      this.canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('截图失败'))), 'image/png'),
    );
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.abort.abort();
    clearInterval(this.qualityTimer);
    this.stopLoop();
    this.resizeObserver?.disconnect();
    this.unbindInput();
    for (const mesh of [this.mesh, ...this.retiring]) mesh?.dispose();
    this.retiring.clear();
    this.mesh = null;
    this.collider?.dispose();
    this.collider = null;
    this.spark.dispose();
    this.renderer.dispose();
    this.renderer.forceContextLoss();
    this.canvas.remove();
  }

  get __debug() {
    const w = this.walker;
    return {
      eye: w.eye.toArray().map(round3),
      yaw: round3(w.targetYaw),
      grounded: w.grounded,
      collider: this.collider !== null,
      mode: w.mode,
      ratio: this.governor.ratio,
      pixelRatio: this.renderer.getPixelRatio(),
      splats: splatCount(this.mesh),
      quality: LEVELS[this.shown] ?? null,
      sortedFrameDrawn: this.sortedFrameDrawn,
      looping: this.looping,
      auto: this.auto,
      goal: LEVELS[this.goal] ?? null,
      cap: LEVELS[this.cap] ?? null,
    };
  }

  // ---- loading ----

  private url(level: number): string {
    return this.o.assets.splats[LEVELS[level]] as string;
  }

  private get live(): boolean {
    return !this.disposed && !this.abort.signal.aborted;
  }

  private async start(): Promise<void> {
    try {
      if (this.available.length === 0) throw new Error('这个世界没有可用的三维文件。');
      const plan = await planLevels(
        this.available,
        { quality: this.o.quality, startQuality: this.o.startQuality, autoQuality: this.auto },
        (level) => isCached(this.url(level), this.services),
      );
      if (!this.live) return;
      this.goal = plan.goal;
      this.cap = plan.cap;
      const colliderReady = this.o.assets.collider ? this.loadCollider(this.o.assets.collider) : Promise.resolve();
      const done = await this.loadLevel(plan.first, 'high', true);
      if (!done) await this.shownOnce;
      if (!this.live) return;
      this.o.onProgress?.(0.95);
      await Promise.race([colliderReady, delay(COLLIDER_GRACE_MS)]);
      if (!this.live) return;
      if (!this.collider) this.walker.resetToSpawn();
      this.ready = true;
      this.requestRender();
      // The veil lifts on "ready": wait until a frame shows the sorted splats, not an empty canvas.
      await Promise.race([this.drawnOnce, delay(FIRST_FRAME_GRACE_MS)]);
      if (!this.live) return;
      this.o.onProgress?.(1);
      this.o.onReady?.();
      void this.upgrade();
    } catch (error) {
      if (this.live) this.o.onError?.(asError(error));
    }
  }

  /** Loads one level and shows it; false when a newer load or dispose overtook it. */
  private async loadLevel(level: number, priority: FetchPriority, first: boolean): Promise<boolean> {
    const generation = ++this.generation;
    const current = () => this.live && generation === this.generation;
    this.loading = level;
    this.loadingProgress = 0;
    if (first) this.o.onProgress?.(0);
    else this.reportQuality();
    const url = this.url(level);
    const bytes = await downloadCached(
      url,
      {
        signal: this.abort.signal,
        priority,
        onProgress: (p) => {
          if (!current()) return;
          if (first) this.o.onProgress?.(0.81 * p);
          this.loadingProgress = p;
          if (!first) this.reportQuality();
        },
      },
      this.services,
    );
    if (!current()) return false;
    const mesh = await loadSplatMesh(bytes, formatOf(url, this.o.assets.format), fileNameOf(url), this.world);
    if (!current()) {
      mesh.dispose();
      return false;
    }
    this.scene.add(mesh);
    const previous = this.mesh;
    this.mesh = mesh;
    this.shown = level;
    this.loading = null;
    if (previous) this.retire(previous);
    this.requestRender(8);
    if (first) this.o.onProgress?.(0.9);
    this.reportQuality();
    this.firstShown();
    return true;
  }

  /** The old level stays in the scene briefly so the swap never shows a gap. */
  private retire(mesh: SplatMesh): void {
    this.retiring.add(mesh);
    setTimeout(() => {
      if (!this.retiring.delete(mesh)) return;
      this.scene.remove(mesh);
      mesh.dispose();
      this.requestRender();
    }, SWAP_OVERLAP_MS);
  }

  private nextLevel(level: number, step: 1 | -1): number | undefined {
    const at = this.available.indexOf(level);
    return this.available[at + step];
  }

  private async upgrade(): Promise<void> {
    if (this.upgrading) return;
    this.upgrading = true;
    try {
      while (this.live && this.shown < this.goal) {
        await delay(UPGRADE_PAUSE_MS);
        if (!this.live || this.shown >= this.goal) break;
        const next = this.nextLevel(this.shown, 1);
        if (next === undefined || !(await this.loadLevel(next, 'low', false))) break;
      }
    } catch {
      if (this.live) {
        console.warn('[world] 后台换档失败，停在当前画质');
        this.loading = null;
        this.reportQuality();
      }
    } finally {
      this.upgrading = false;
    }
  }

  private stepDown(): void {
    const lower = this.nextLevel(this.shown, -1);
    if (lower === undefined) return;
    this.goal = this.cap = lower;
    this.loadLevel(lower, 'low', false).catch(() => {
      this.loading = null;
    });
  }

  private upgradeCheck(): void {
    if (!this.looping || this.disposed || !this.auto || this.upgrading) return;
    if (this.shown !== this.goal || this.shown >= this.cap) return;
    if (!this.governor.readyForUpgrade()) return;
    this.goal = this.nextLevel(this.shown, 1) ?? this.goal;
    void this.upgrade();
  }

  private reportQuality(): void {
    if (this.shown < 0) return;
    this.o.onQuality?.({
      shown: LEVELS[this.shown],
      loading: this.loading === null ? null : LEVELS[this.loading],
      progress: this.loading === null ? 1 : 0.9 * this.loadingProgress,
      auto: this.auto,
    });
  }

  private async loadCollider(url: string): Promise<void> {
    let bytes: Uint8Array;
    try {
      bytes = await downloadCached(url, { signal: this.abort.signal, priority: 'high' }, this.services);
    } catch {
      if (this.live) console.warn('[world] 碰撞网格下载失败，按无碰撞处理');
      return;
    }
    let geometry: import('three').BufferGeometry | null = null;
    try {
      geometry = collisionGeometry(await parseGlb(bytes));
      if (!geometry) return;
      // The splats to fit against: the first level shown.
      await Promise.race([this.shownOnce, new Promise<void>((resolve) => this.abort.signal.addEventListener('abort', () => resolve()))]);
      if (!this.live) {
        geometry.dispose();
        return;
      }
      const result = await fitCollider(geometry, sampleSplats(splatAccess(this.mesh), this.world), this.world, {
        now: () => performance.now(),
        yieldTurn: () => delay(0),
        cancelled: () => !this.live,
      });
      if (result.kind !== 'fitted') {
        geometry.dispose();
        if (result.kind === 'rejected') console.warn('[world] 碰撞网格与画面对不上，按无碰撞处理', result.score);
        return;
      }
      geometry.applyMatrix4(result.matrix);
      const collider = new Collider(geometry);
      geometry = null;
      if (!this.live) {
        collider.dispose();
        return;
      }
      this.collider = collider;
      this.walker.attachCollider(collider, this.userMoved);
      this.requestRender();
    } catch {
      geometry?.dispose();
      if (this.live) console.warn('[world] 碰撞网格载入失败，按无碰撞处理');
    }
  }

  // ---- input ----

  private noteMove(): void {
    this.userMoved = true;
    if (!this.ready || this.firstMoveReported) return;
    this.firstMoveReported = true;
    this.o.onFirstMove?.();
  }

  private inputSink() {
    const w = this.walker;
    return {
      keyDown: (code: string) => {
        w.keys.add(code);
        if (KEY_ACTIONS[code] !== 'fast') this.noteMove();
        this.requestRender();
      },
      keyUp: (code: string) => {
        w.keys.delete(code);
        this.requestRender();
      },
      release: () => {
        w.releaseInput();
        this.requestRender();
      },
      visibility: (hidden: boolean) => {
        if (hidden) {
          this.stopLoop();
          this.skipSample = true;
        } else if (!this.paused && !this.disposed) this.requestRender();
      },
      dragStart: () => {
        w.dragging = true;
        this.requestRender();
      },
      drag: (dx: number, dy: number) => this.look(dx, dy),
      dragEnd: () => {
        w.dragging = false;
        this.requestRender();
      },
      wheel: (deltaY: number) => {
        w.wheel(deltaY);
        this.noteMove();
        this.requestRender();
      },
    };
  }

  // ---- rendering ----

  /** Sizes the drawing buffer to the container; a frame is requested unless the caller draws itself. */
  private resize(request = true): void {
    if (this.disposed) return;
    const width = Math.max(1, this.o.container.clientWidth);
    const height = Math.max(1, this.o.container.clientHeight);
    this.renderer.setSize(width, height, false);
    this.camera.aspect = width / height;
    this.camera.fov = width >= height ? 62 : 74;
    this.camera.updateProjectionMatrix();
    if (request) this.requestRender();
  }

  private applyRatio(r: number, request = true): void {
    if (Math.abs(this.renderer.getPixelRatio() - r) < 0.01) return;
    this.renderer.setPixelRatio(r);
    this.resize(request);
  }

  requestRender(frames = 4): void {
    this.budget = Math.max(this.budget, frames);
    if (this.looping || this.paused || this.disposed || document.hidden) return;
    this.looping = true;
    this.firstFrame = true;
    this.renderer.setAnimationLoop(() => this.frame());
  }

  private stopLoop(): void {
    if (!this.looping) return;
    this.looping = false;
    this.skipSample = true;
    this.renderer.setAnimationLoop(null);
  }

  private placeCamera(): void {
    const w = this.walker;
    this.camera.position.set(w.eye.x, w.height, w.eye.z);
    this.camera.quaternion.setFromEuler(new Euler(w.shownPitch, w.shownYaw, 0, 'YXZ'));
  }

  private frame(): void {
    if (this.paused || this.disposed) return;
    const now = performance.now();
    const dt = this.firstFrame ? 1 / 60 : Math.min(0.05, (now - this.lastFrameAt) / 1000);
    this.firstFrame = false;
    this.lastFrameAt = now;
    if (this.ready) this.walker.frame(dt);
    this.placeCamera();
    const w = this.walker;
    const pose = this.lastPose;
    const moved = !pose.position.equals(this.camera.position) || pose.yaw !== w.shownYaw || pose.pitch !== w.shownPitch;
    const active = w.active;
    if (!moved && !splatsBusy(this.spark) && this.budget === 0) {
      if (this.ready && !this.stillShown && this.stillRatio > this.governor.ratio + 0.01 && !active) {
        this.applyRatio(this.stillRatio, false);
        this.renderer.render(this.scene, this.camera);
        this.stillShown = true;
      }
      if (!active) this.stopLoop();
      return;
    }
    if (this.o.maxFps && this.lastRenderAt >= 0 && now - this.lastRenderAt < 1000 / this.o.maxFps - 1.5) return;
    if (moved && this.stillShown) {
      this.applyRatio(this.governor.ratio);
      this.stillShown = false;
    }
    const sorted = this.mesh !== null && !splatsBusy(this.spark);
    this.renderer.render(this.scene, this.camera);
    if (sorted && !this.sortedFrameDrawn) {
      this.sortedFrameDrawn = true;
      this.drewSorted();
    }
    this.budget = Math.max(0, this.budget - 1);
    const interval = this.lastRenderAt >= 0 ? now - this.lastRenderAt : 0;
    this.lastRenderAt = now;
    if (moved) {
      pose.position.copy(this.camera.position);
      pose.yaw = w.shownYaw;
      pose.pitch = w.shownPitch;
      if (this.skipSample) this.skipSample = false;
      else this.governorSample(interval);
    }
    this.countStats(interval);
  }

  private governorSample(interval: number): void {
    const mayStepDown = this.auto && this.shown > this.available[0] && !this.upgrading;
    const step = this.governor.feed(interval, mayStepDown);
    if (step?.kind === 'ratio') this.applyRatio(step.ratio);
    else if (step?.kind === 'detail-down') this.stepDown();
  }

  private countStats(interval: number): void {
    if (interval <= 0) return;
    this.statIntervals += interval;
    this.statFrames++;
    if (this.statIntervals < 1000) return;
    this.o.onStats?.({
      fps: Math.round((this.statFrames * 1000) / this.statIntervals),
      splats: splatCount(this.mesh),
      pixelRatio: this.governor.ratio,
    });
    this.statIntervals = this.statFrames = 0;
  }
}

export function createWorldEngine(options: WorldEngineOptions): WorldEngine {
  return new WorldEngine(options);
}
