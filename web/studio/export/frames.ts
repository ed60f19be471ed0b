// Turning the WebGL canvas into encoder frames: sub-frame accumulation,
// the look filter and the resize to the output size.
import type { SplatViewer } from '../viewer/splat-viewer';

const SORT_WAIT_MS = 250;

/**
 * Updates the splats for the current camera, waits briefly for a running
 * depth sort, renders and waits for the GPU: the frame's drawing time is
 * spent here, not later inside the encoder's queue, so progress counts drawn
 * frames and the encoder's stall limit never sees a slow renderer.
 */
export async function renderExportFrame(viewer: SplatViewer): Promise<void> {
  void viewer.prepareFrame().catch(() => undefined);
  if (viewer.sorting) await viewer.sortSettled(SORT_WAIT_MS);
  viewer.render();
  viewer.waitForGpu();
}

type FrameSource = HTMLCanvasElement | OffscreenCanvas | ImageBitmap;

function canvas2d(W: number, H: number): OffscreenCanvasRenderingContext2D {
  const ctx = new OffscreenCanvas(W, H).getContext('2d');
  if (!ctx) throw new Error('2D canvas unavailable');
  return ctx;
}

/** Builds W × H video frames from the WebGL canvas. */
export class FrameComposer {
  private accumulation: OffscreenCanvasRenderingContext2D | null = null;
  private filtered: OffscreenCanvasRenderingContext2D | null = null;

  constructor(
    private readonly gl: HTMLCanvasElement,
    private readonly W: number,
    private readonly H: number,
    private readonly filter: string,
  ) {}

  /** Adds sub-frame j (0-based) so the accumulation holds the mean of samples 0..j. */
  accumulate(j: number): void {
    this.accumulation ??= canvas2d(this.W, this.H);
    const ctx = this.accumulation;
    ctx.globalAlpha = 1 / (j + 1);
    ctx.drawImage(this.gl, 0, 0, this.W, this.H);
    ctx.globalAlpha = 1;
  }

  /** The frame for encoding; `blurred` takes the accumulation instead of the live canvas. */
  async frame(blurred: boolean, timestamp: number, duration: number): Promise<VideoFrame> {
    let source: FrameSource = blurred ? this.accumulation!.canvas : this.gl;
    if (this.filter !== 'none') source = this.applyFilter(source);
    let bitmap: ImageBitmap | null = null;
    if (source === this.gl && (this.gl.width !== this.W || this.gl.height !== this.H)) {
      bitmap = await createImageBitmap(this.gl, { resizeWidth: this.W, resizeHeight: this.H, resizeQuality: 'high' });
      source = bitmap;
    }
    try {
      return new VideoFrame(source, { timestamp, duration });
    } finally {
      bitmap?.close();
    }
  }

  private applyFilter(source: FrameSource): OffscreenCanvas {
    this.filtered ??= canvas2d(this.W, this.H);
    const ctx = this.filtered;
    ctx.filter = this.filter;
    ctx.clearRect(0, 0, this.W, this.H);
    ctx.drawImage(source, 0, 0, this.W, this.H);
    return ctx.canvas;
  }
}
