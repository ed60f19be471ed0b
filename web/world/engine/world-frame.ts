// The world transform: from the files' units and axes to metres, y up.
import { Matrix4, Quaternion, Vector3 } from 'three';

export interface WorldFrame {
  metricScale?: number;
  groundOffset?: number;
  coordinate?: string;
}

const isOpenCv = (frame: WorldFrame) => (frame.coordinate ?? 'opencv') === 'opencv';

/** Height of the ground offset as placed by the world transform. */
export function groundHeight(frame: WorldFrame): number {
  const offset = frame.groundOffset ?? 0;
  return isOpenCv(frame) ? offset : -offset;
}

/** Translation (0, ±groundOffset, 0), a half turn about x for y-down data, uniform metric scale. */
export function worldTransform(frame: WorldFrame): Matrix4 {
  const turn = isOpenCv(frame) ? new Quaternion(1, 0, 0, 0) : new Quaternion();
  const scale = frame.metricScale ?? 1;
  return new Matrix4().compose(new Vector3(0, groundHeight(frame), 0), turn, new Vector3(scale, scale, scale));
}
