// The export card's and overlay's texts.
import { shotNames, type MoveId } from '../moves';

export const UNSUPPORTED_TOOLTIP = '当前浏览器不支持 WebCodecs，请用最新版 Chrome/Edge';
export const UNSUPPORTED_WARNING = '当前浏览器不支持 WebCodecs，请用最新版 Chrome / Edge 导出';
export const EMPTY_SHOTS = '先选一个运镜，或编排一条序列';
export const READY_TOOLTIP = '粒子开场 + 序列运镜，导出为 mp4';

export function buttonLabel(exporting: boolean, progress: number): string {
  return exporting ? `导出中… ${progress}%` : '⏺ 导出 mp4';
}

export function buttonTooltip(supported: boolean, shots: readonly MoveId[]): string {
  if (!supported) return UNSUPPORTED_TOOLTIP;
  return shots.length === 0 ? EMPTY_SHOTS : READY_TOOLTIP;
}

export function shotChain(shots: readonly MoveId[]): string {
  return shotNames(shots).join(' → ');
}

export function overlayNote(shots: readonly MoveId[]): string {
  return `粒子开场 + ${shotChain(shots)}，正在你的显卡上逐帧编码，请勿切走标签页。`;
}
