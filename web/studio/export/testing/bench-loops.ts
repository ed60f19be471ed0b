// Baselines for the export benchmark, run in the page against the live
// stage: the same frames rendered without encoding, and encoded without
// rendering (the canvas as it stands).
import type { StudioHandle } from '../../StudioViewer';
import { buildTimeline, sampleTimeline, type MoveId } from '../../moves';
import { Mp4Encoder, supportedConfig } from '../encoder';
import { renderExportFrame } from '../frames';
import { codecString, exportBitrate, frameCount, frameTiming, isKeyFrame, outputSize } from '../plan';

/** Frames per second of rendering the shots' frames at width E, nothing encoded. */
export async function renderOnlyFps(studio: StudioHandle, shots: MoveId[], E: number): Promise<number> {
  const session = studio.session!;
  const viewer = session.viewer!;
  const renderer = session.renderer!;
  const fps = session.currentProfile!.exportFps;
  const tl = buildTimeline(shots, true);
  const frames = frameCount(tl, fps);
  const { clientWidth: w, clientHeight: h } = renderer.domElement;
  studio.setExporting(true);
  viewer.stop();
  renderer.setPixelRatio(E / w);
  renderer.setSize(w, h, false);
  viewer.waitForGpu();
  const start = performance.now();
  for (let i = 0; i < frames; i++) {
    const { pose, splatScale } = sampleTimeline(tl, i / fps);
    session.applyPose(pose);
    session.setSplatScaleFactor(splatScale);
    await renderExportFrame(viewer);
  }
  viewer.waitForGpu();
  const seconds = (performance.now() - start) / 1000;
  studio.setExporting(false);
  session.applyRatio(session.governorRatio);
  viewer.start();
  return frames / seconds;
}

/** Frames per second of encoding `frames` captures of the stage canvas resized to width E. */
export async function encodeOnlyFps(studio: StudioHandle, frames: number, E: number): Promise<number> {
  const session = studio.session!;
  const canvas = session.renderer!.domElement;
  const fps = session.currentProfile!.exportFps;
  const { W, H } = outputSize(E, canvas.clientWidth, canvas.clientHeight);
  const still = await createImageBitmap(canvas, { resizeWidth: W, resizeHeight: H, resizeQuality: 'high' });
  const source = new OffscreenCanvas(W, H);
  source.getContext('2d')!.drawImage(still, 0, 0);
  still.close();
  const config = await supportedConfig({ codec: codecString(W, H, fps), width: W, height: H, bitrate: exportBitrate(session.currentProfile!, E), fps });
  const encoder = await Mp4Encoder.open(config, fps);
  const start = performance.now();
  for (let i = 0; i < frames; i++) {
    const { timestamp, duration } = frameTiming(i, fps);
    const frame = new VideoFrame(source, { timestamp, duration });
    encoder.encode(frame, isKeyFrame(i, fps));
    frame.close();
    await encoder.drain(() => false);
  }
  await encoder.flush();
  await encoder.finish();
  encoder.close();
  return frames / ((performance.now() - start) / 1000);
}
