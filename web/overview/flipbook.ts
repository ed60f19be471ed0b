// The flipbook tile's frames: three frames per camera move, in the demo order.
import { DEMOS } from './content';

export const FLIPBOOK_STEP_MS = 1100;

export function flipbookCaption(frame: number): { move: string; count: string } {
  const move = DEMOS[Math.floor(frame / 3) % DEMOS.length].name;
  return { move: `运镜 · ${move}`, count: `${String(frame + 1).padStart(2, '0')} / 12` };
}
