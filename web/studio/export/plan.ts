// Pure arithmetic of a video export: sizes, codec level, bitrate, frame
// timing, motion-blur sampling and file names.
import { moveById, sampleTimeline, type CameraPose, type MoveId, type Timeline, type Vec3 } from '../moves';
import type { RenderProfile } from '../../shared/tiers';

export const ESTIMATE_SAFETY = 1.3;
export const ESTIMATE_RENDERS = 4;
export const MIN_BITRATE = 8_000_000;
export const MAX_BLUR_SAMPLES = 4;

/** Total frames of a timeline at fps, rounded to the nearest integer. */
export function frameCount(tl: Timeline, fps: number): number {
  return Math.round(tl.total * fps);
}

/** One key frame per second. */
export function isKeyFrame(index: number, fps: number): boolean {
  return index % fps === 0;
}

/** Timestamp and duration of frame `index`, integer microseconds. */
export function frameTiming(index: number, fps: number): { timestamp: number; duration: number } {
  return { timestamp: Math.round((index / fps) * 1_000_000), duration: Math.round(1_000_000 / fps) };
}

const even = (v: number) => Math.floor(v / 2) * 2;

/** Encoded size for an export width E over a w × h layout, both even. */
export function outputSize(width: number, layoutW: number, layoutH: number): { W: number; H: number } {
  return { W: even(width), H: even((width * layoutH) / layoutW) };
}

/** Baseline-profile codec string whose level admits W × H at fps. */
export function codecString(W: number, H: number, fps: number): string {
  const macroblocks = Math.ceil(W / 16) * Math.ceil(H / 16);
  if (macroblocks * fps > 983_040) return 'avc1.420034';
  if (W * H > 2_097_152) return 'avc1.420033';
  if (W * H > 921_600) return 'avc1.420028';
  return 'avc1.42001f';
}

/** Bitrate scaled by the area actually exported, never below 8 Mbit/s. */
export function exportBitrate(profile: Pick<RenderProfile, 'exportBitrate' | 'exportWidth'>, width: number): number {
  return Math.max(MIN_BITRATE, Math.round(profile.exportBitrate * (width / profile.exportWidth) ** 2));
}

/** Seconds the export would take for `renders` renders at `perFrameMs`, with a safety margin. */
export function estimateSeconds(perFrameMs: number, renders: number): number {
  return (ESTIMATE_SAFETY * perFrameMs * renders) / 1000;
}

export interface WidthChoice {
  width: number;
  status: string;
}

/** Keeps the tier's width when the estimate fits its budget, else the narrower fallback. */
export function chooseWidth(profile: RenderProfile, estimate: number): WidthChoice {
  const { exportWidth, fallbackExportWidth, exportBudgetSeconds } = profile;
  if (estimate <= exportBudgetSeconds || fallbackExportWidth >= exportWidth) return { width: exportWidth, status: '' };
  return {
    width: fallbackExportWidth,
    status: `按 ${exportWidth} 宽预计需要约 ${Math.round(estimate)} 秒，已改为 ${fallbackExportWidth} 宽导出`,
  };
}

/** Only the two highest tiers blur fast motion. */
export function blursMotion(profile: Pick<RenderProfile, 'tier'>): boolean {
  return profile.tier === 'ultra' || profile.tier === 'high';
}

const ZERO: Vec3 = [0, 0, 0];
const distance = (a: Vec3, b: Vec3) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

function poseChange(a: CameraPose, b: CameraPose): number {
  return (
    6 * distance(a.pos, b.pos) +
    2 * distance(a.look ?? ZERO, b.look ?? ZERO) +
    4 * Math.abs(a.fovScale - b.fovScale) +
    3 * Math.abs((a.roll ?? 0) - (b.roll ?? 0))
  );
}

/** Sub-frame samples for frame time T: 1 while still, up to 4 on fast motion. */
export function motionBlurSamples(tl: Timeline, T: number, fps: number): number {
  const a = sampleTimeline(tl, T - 0.25 / fps).pose;
  const b = sampleTimeline(tl, T + 0.25 / fps).pose;
  return Math.min(MAX_BLUR_SAMPLES, Math.max(1, Math.ceil(poseChange(a, b) / 0.004)));
}

/** Time of sub-frame j of n around frame time T: half a frame interval centred on T. */
export function subFrameTime(T: number, j: number, n: number, fps: number): number {
  return T + ((j + 0.5) / n - 0.5) * (0.5 / fps);
}

/** Renders needed for the whole export: one per frame, or the blur samples on the top tiers. */
export function renderCount(tl: Timeline, fps: number, frames: number, blur: boolean): number {
  if (!blur) return frames;
  let sum = 0;
  for (let i = 0; i < frames; i++) sum += motionBlurSamples(tl, i / fps, fps);
  return sum;
}

/** "环绕缓推横移" for up to three shots, "环绕缓推横移等4段" beyond. */
export function shotLabel(shots: readonly MoveId[]): string {
  const names = shots.map((id) => moveById(id).name);
  return names.length > 3 ? `${names.slice(0, 3).join('')}等${names.length}段` : names.join('');
}

export function browserFileName(shots: readonly MoveId[], now: number): string {
  return `Lumora_${shotLabel(shots)}_${now}.mp4`;
}

export function desktopFileName(now: number): string {
  return `video_${now}.mp4`;
}
