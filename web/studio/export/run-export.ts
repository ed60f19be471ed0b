// One export run: takes the stage over, renders every frame of the shot
// list's timeline, encodes it into an MP4 and hands the file on; in every
// outcome the stage returns to free navigation at its previous pixel ratio.
import type { WebGLRenderer } from 'three';
import { buildTimeline, sampleTimeline, type CameraPose, type MoveId, type Timeline } from '../moves';
import { renderChoice, renderProfile, type RenderProfile } from '../../shared/tiers';
import type { SplatViewer } from '../viewer/splat-viewer';
import { MESSAGE_CONTEXT_LOST } from '../viewer/studio-session';
import { Mp4Encoder, supportedConfig } from './encoder';
import { FrameComposer, renderExportFrame } from './frames';
import {
  blursMotion, chooseWidth, codecString, estimateSeconds, ESTIMATE_RENDERS, exportBitrate, frameCount, frameTiming,
  isKeyFrame, motionBlurSamples, outputSize, renderCount, subFrameTime,
} from './plan';

export const STATUS_PREPARING = '正在准备编码器';
export const STATUS_FINISHING = '正在完成编码与封装';
export const ERROR_PREFIX = '导出失败：';

const YIELD_EVERY_MS = 12;
const FALLBACK_LAYOUT = { w: 960, h: 600 };

/** What the export needs from the studio's live stage. */
export interface ExportStage {
  readonly viewer: SplatViewer | null;
  readonly renderer: WebGLRenderer | null;
  readonly currentProfile: RenderProfile | null;
  readonly governorRatio: number;
  applyRatio(ratio: number): void;
  applyRenderChoice(): void;
  applyPose(pose: CameraPose): void;
  setSplatScaleFactor(f: number): void;
  reevaluateVisibility(): void;
}

export interface ExportCallbacks {
  setExporting(on: boolean): void;
  onProgress(percent: number): void;
  onStatus(text: string): void;
  onError(text: string): void;
  /** Home pose and free navigation (the rig forgets its live move too). */
  returnToFree(): void;
  /** Receives the finished file; resolves once it is saved or offered. */
  deliver(file: Blob): Promise<void>;
}

export interface ExportRequest {
  stage: ExportStage;
  shots: readonly MoveId[];
  lookFilter: string;
}

const macrotask = () => new Promise<void>((r) => setTimeout(r, 0));

class Cancelled extends Error {}

/** The WebGL context went away: every frame from now on would be black. */
class ContextLost extends Error {
  constructor() {
    super(MESSAGE_CONTEXT_LOST);
  }
}

function layoutSize(renderer: WebGLRenderer, host: HTMLElement): { w: number; h: number } {
  const canvas = renderer.domElement;
  if (canvas.clientWidth && canvas.clientHeight) return { w: canvas.clientWidth, h: canvas.clientHeight };
  if (host.clientWidth && host.clientHeight) return { w: host.clientWidth, h: host.clientHeight };
  return FALLBACK_LAYOUT;
}

/** A started export; `cancel` stops it at the next check without a file. */
export class ExportRun {
  private cancelled = false;
  private encoder: Mp4Encoder | null = null;
  private lastYield = performance.now();
  private lastPercent = -1;
  readonly done: Promise<void>;

  constructor(private readonly req: ExportRequest, private readonly cb: ExportCallbacks) {
    this.done = this.run();
  }

  cancel(): void {
    this.cancelled = true;
  }

  private async run(): Promise<void> {
    const { stage } = this.req;
    const viewer = stage.viewer;
    const renderer = stage.renderer;
    if (!viewer || !renderer || this.req.shots.length === 0) return;
    const choiceAtStart = renderChoice();
    const savedRatio = stage.governorRatio;
    const stillLive = () => stage.viewer === viewer;
    this.cb.setExporting(true);
    let contextLost = false;
    try {
      await this.export(viewer, renderer);
    } catch (error) {
      contextLost = error instanceof ContextLost;
      if (!(error instanceof Cancelled) && stillLive()) this.cb.onError(ERROR_PREFIX + messageOf(error));
    } finally {
      this.encoder?.close();
      this.cb.setExporting(false);
      // A lost context leaves the studio in its error state: nothing to restore.
      if (stillLive() && !contextLost) {
        if (renderChoice() !== choiceAtStart) stage.applyRenderChoice();
        else stage.applyRatio(savedRatio);
        stage.setSplatScaleFactor(1);
        this.cb.returnToFree();
        viewer.controls.enabled = true;
        stage.reevaluateVisibility();
      }
    }
  }

  /** Throws `Cancelled` once cancelled or when the stage lost its viewer, `ContextLost` once the GPU did. */
  private checkLive(viewer: SplatViewer): void {
    if (this.cancelled || this.req.stage.viewer !== viewer) throw new Cancelled();
    if (viewer.renderer.getContext().isContextLost()) throw new ContextLost();
  }

  private async export(viewer: SplatViewer, renderer: WebGLRenderer): Promise<void> {
    const { stage, shots } = this.req;
    const tl = buildTimeline(shots, true);
    const profile = stage.currentProfile ?? renderProfile();
    const fps = profile.exportFps;
    const frames = frameCount(tl, fps);
    const { w, h } = layoutSize(renderer, viewer.host);
    const blur = blursMotion(profile);

    this.cb.onProgress(0);
    this.cb.onError('');
    this.cb.onStatus(STATUS_PREPARING);
    viewer.stop();
    viewer.drawAll();
    viewer.controls.enabled = false;
    await macrotask();
    this.checkLive(viewer);

    const setWidth = (E: number) => {
      renderer.setPixelRatio(E / w);
      renderer.setSize(w, h, false);
    };
    setWidth(profile.exportWidth);
    const perFrameMs = await this.timeRenders(viewer);
    const estimate = estimateSeconds(perFrameMs, renderCount(tl, fps, frames, blur));
    const { width: E, status } = chooseWidth(profile, estimate);
    if (E !== profile.exportWidth) setWidth(E);
    this.cb.onStatus(status);

    const { W, H } = outputSize(E, w, h);
    const config = await supportedConfig({ codec: codecString(W, H, fps), width: W, height: H, bitrate: exportBitrate(profile, E), fps });
    this.checkLive(viewer);
    this.encoder = await Mp4Encoder.open(config, fps);
    const composer = new FrameComposer(renderer.domElement, W, H, this.req.lookFilter);

    for (let i = 0; i < frames; i++) {
      this.checkLive(viewer);
      this.encoder.check();
      const T = i / fps;
      const n = blur ? motionBlurSamples(tl, T, fps) : 1;
      await this.renderSamples(viewer, tl, T, n, fps, composer);
      const { timestamp, duration } = frameTiming(i, fps);
      const frame = await composer.frame(n > 1, timestamp, duration);
      try {
        this.encoder.encode(frame, isKeyFrame(i, fps));
      } finally {
        frame.close();
      }
      this.publishProgress(Math.round(((i + 1) / frames) * 100));
      await this.encoder.drain(() => this.checkLive(viewer));
      await this.maybeYield();
    }

    this.cb.onStatus(STATUS_FINISHING);
    await this.encoder.flush();
    this.checkLive(viewer);
    const file = await this.encoder.finish();
    this.checkLive(viewer);
    await this.cb.deliver(file);
  }

  /** Per-frame milliseconds over four update-and-render rounds, GPU finished. */
  private async timeRenders(viewer: SplatViewer): Promise<number> {
    const start = performance.now();
    for (let k = 0; k < ESTIMATE_RENDERS; k++) {
      viewer.update();
      viewer.render();
      await macrotask();
      this.checkLive(viewer);
    }
    viewer.waitForGpu();
    return (performance.now() - start) / ESTIMATE_RENDERS;
  }

  private async renderSamples(viewer: SplatViewer, tl: Timeline, T: number, n: number, fps: number, composer: FrameComposer) {
    for (let j = 0; j < n; j++) {
      const { pose, splatScale } = sampleTimeline(tl, n > 1 ? subFrameTime(T, j, n, fps) : T);
      this.req.stage.applyPose(pose);
      this.req.stage.setSplatScaleFactor(splatScale);
      await renderExportFrame(viewer);
      this.checkLive(viewer);
      if (n > 1) composer.accumulate(j);
    }
  }

  private publishProgress(percent: number): void {
    if (percent === this.lastPercent) return;
    this.lastPercent = percent;
    this.cb.onProgress(percent);
  }

  private async maybeYield(): Promise<void> {
    if (performance.now() - this.lastYield < YIELD_EVERY_MS) return;
    await macrotask();
    this.lastYield = performance.now();
  }
}

function messageOf(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message ? message : String(error);
}
