// The landing's live view of one scene: waits for the brand intro, loads the
// splat file, then eases the camera towards where drags, the pointer and the
// scroll depth put it, stepping the resolution down when frames are slow.
import { WebGLRenderer } from 'three';
import { loadSplatViewer, type SplatViewer } from '../studio';
import { renderProfile, devicePixelRatio, isUltraOnIntegrated, liveSceneAllowed, type RenderProfile } from '../shared/tiers';
import { cameraTarget, easeOffset, fieldOfView, photoExtent, resolutionLadder, type Offset, type Vec2 } from './camera';
import { afterIntro, delay, sceneBytes, type ProgressReport } from './hero-loader';
import { sceneFile } from './scene-file';
import { Watchdog, loadSceneAndKit } from './scene-loading';
import type { ShowcaseScene } from './scenes';

export const INTRO_GATE_MS = 4320;
const FULL_RESOLUTION_AFTER_MS = 4500;
const STILL_AFTER_MS = 150;
const SLOW_FRAME_MS = 22;
const FRAME_SAMPLES = 60;

export interface HeroSceneEvents {
  onStatus: (status: 'ready' | 'fallback') => void;
  onProgress: (p: ProgressReport) => void;
  onMotion: (moving: boolean) => void;
  /** Called after each frame the view draws. */
  onFrame: () => void;
}

export class HeroScene {
  readonly drag: Vec2 = { x: 0, y: 0 };
  readonly hover: Vec2 = { x: 0, y: 0 };
  depth = 0;
  private readonly offset: Offset = { x: 0, y: 0, z: 0 };
  private readonly abort = new AbortController();
  private renderer: WebGLRenderer | null = null;
  private viewer: SplatViewer | null = null;
  private loop = 0;
  private readonly watchdog = new Watchdog(() => this.fail());
  private finished = false;
  private extent = 0.5;
  private ladder: number[] = [1];
  private step = 0;
  private readyAt = 0;
  private lastMove = 0;
  private lastFrame = 0;
  private moving = false;
  private samples: number[] = [];
  private movingMode = false;
  private promoted = false;

  constructor(
    private readonly host: HTMLElement,
    private readonly scene: ShowcaseScene,
    private readonly reduced: boolean,
    private readonly events: HeroSceneEvents,
  ) {}

  async start(startDelay: number): Promise<void> {
    const signal = this.abort.signal;
    try {
      await afterIntro(INTRO_GATE_MS, signal);
      await delay(startDelay, signal);
      if (signal.aborted) return;
      const profile = liveSceneAllowed() ? renderProfile() : null;
      const { bytes, kit: ViewerClass } = await loadSceneAndKit({
        download: (onProgress) => sceneBytes(sceneFile(this.scene).path, signal, onProgress),
        loadKit: loadSplatViewer,
        watchdog: this.watchdog,
        report: (p) => !signal.aborted && this.events.onProgress(p),
      });
      if (signal.aborted) return;
      this.createRenderer(profile);
      const renderer = this.renderer!;
      const viewer = new ViewerClass({ host: this.host, renderer, onFrame: () => this.frameDrawn() });
      this.viewer = viewer;
      viewer.controls.enabled = false;
      await viewer.addScene({ bytes, format: 'ksplat' });
      if (signal.aborted) return;
      this.resize();
      this.placeCamera();
      await viewer.compileShaders();
      if (signal.aborted) return;
      viewer.start();
      this.loop = requestAnimationFrame(this.tick);
      this.watchdog.disarm();
      this.readyAt = performance.now();
      this.events.onStatus('ready');
    } catch {
      this.fail();
    }
  }

  private createRenderer(profile: RenderProfile | null): void {
    const low = !profile || profile.tier === 'low';
    const dpr = devicePixelRatio();
    const top = profile ? profile.maxPixelRatio : Math.min(dpr, low ? 1.25 : 1.5);
    const start = profile ? Math.min(top, dpr) : top;
    this.ladder = resolutionLadder(top, start);
    this.step = this.ladder.length - 1;
    this.movingMode = !!profile && isUltraOnIntegrated(profile) && this.ladder.length > 1;
    const renderer = new WebGLRenderer({
      antialias: false,
      alpha: true,
      powerPreference: low ? 'low-power' : 'high-performance',
    });
    renderer.setClearColor(0x171710, 0);
    renderer.setPixelRatio(start);
    renderer.domElement.setAttribute('aria-label', '由照片生成的三维高斯场景');
    renderer.domElement.addEventListener('webglcontextlost', () => this.fail());
    this.host.appendChild(renderer.domElement);
    this.renderer = renderer;
  }

  private fail(): void {
    if (this.finished || this.abort.signal.aborted) return;
    this.finished = true;
    this.watchdog.disarm();
    this.abort.abort();
    this.viewer?.stop();
    cancelAnimationFrame(this.loop);
    this.events.onStatus('fallback');
  }

  resize(): void {
    const w = this.host.clientWidth || 1, h = this.host.clientHeight || 1;
    this.renderer?.setSize(w, h, false);
    if (this.renderer) Object.assign(this.renderer.domElement.style, { width: '100%', height: '100%' });
    if (!this.viewer) return;
    this.viewer.camera.aspect = w / h;
    this.extent = photoExtent(this.scene, w / h);
    this.placeCamera();
  }

  private placeCamera(): void {
    const viewer = this.viewer;
    if (!viewer) return;
    const f = this.offset;
    viewer.camera.position.set(f.x, -f.y, -f.z);
    viewer.camera.up.set(0, 1, 0);
    viewer.camera.lookAt(0, 0, -this.scene.focus);
    viewer.camera.fov = fieldOfView(f, this.scene.reach, this.extent);
    viewer.camera.updateProjectionMatrix();
  }

  private readonly tick = (now: number) => {
    this.loop = requestAnimationFrame(this.tick);
    if (document.hidden) return;
    const target = cameraTarget(this.drag, this.hover, this.depth, this.scene.reach, this.reduced);
    if (easeOffset(this.offset, target)) {
      this.placeCamera();
      this.lastMove = now;
      this.setMoving(true);
    } else if (now - this.lastMove > STILL_AFTER_MS) {
      this.setMoving(false);
    }
    this.adjustResolution(now);
  };

  private setMoving(on: boolean): void {
    if (on === this.moving) return;
    this.moving = on;
    if (this.movingMode) this.events.onMotion(on);
  }

  private adjustResolution(now: number): void {
    const sinceReady = now - this.readyAt;
    if (this.ladder.length < 2 || sinceReady < FULL_RESOLUTION_AFTER_MS) return;
    if (this.movingMode) {
      this.setRatio(this.moving ? this.ladder.length - 1 : 0);
      return;
    }
    if (!this.promoted) {
      this.promoted = true;
      this.setRatio(0);
    }
  }

  private frameDrawn(): void {
    const now = performance.now();
    if (this.moving && this.lastFrame > 0 && !this.movingMode) {
      const interval = now - this.lastFrame;
      if (interval > 0 && interval < 250) this.samples.push(interval);
      if (this.samples.length >= FRAME_SAMPLES) {
        const mean = this.samples.reduce((a, b) => a + b, 0) / this.samples.length;
        this.samples = [];
        if (mean > SLOW_FRAME_MS && this.step < this.ladder.length - 1) this.setRatio(this.step + 1);
      }
    }
    this.lastFrame = now;
    this.events.onFrame();
  }

  private setRatio(step: number): void {
    if (step === this.step || !this.viewer) return;
    this.step = step;
    this.viewer.setPixelRatio(this.ladder[step]);
    this.resize();
  }

  /**
   * Stops loading and drawing at once; frees the GPU resources when `release`
   * calls back (at once by default).
   */
  dispose(release: (free: () => void) => void = (free) => free()): void {
    this.abort.abort();
    this.watchdog.disarm();
    cancelAnimationFrame(this.loop);
    const viewer = this.viewer, renderer = this.renderer;
    this.viewer = null;
    this.renderer = null;
    viewer?.stop();
    release(() => {
      void viewer
        ?.dispose()
        .catch(() => undefined)
        .finally(() => {
          renderer?.dispose();
          renderer?.domElement.remove();
        });
      if (!viewer) {
        renderer?.dispose();
        renderer?.domElement.remove();
      }
    });
  }
}
