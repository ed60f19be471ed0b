// Runs in the bench page: draws ziv's frames, and an empty canvas loop on a
// canvas of the same size, timing each over the same number of frames.
import type { Figure } from '../web/companion/figure/figure-file';
import { WhaleBehaviour, WhaleTicker } from '../web/companion/figure/whale-stage';

function canvas(): HTMLCanvasElement {
  const element = document.createElement('canvas');
  document.body.append(element);
  return element;
}

/** Milliseconds per frame, the figure against clearing and filling an empty canvas. */
export function measure(figure: Figure, frames: number): { figure: number; empty: number } {
  const whale = new WhaleBehaviour(figure);
  whale.setMood('happy');
  whale.speak(true);
  whale.walk(1);
  const ticker = new WhaleTicker(whale, { canvas: canvas(), width: 190, height: 254 });
  const empty = canvas();
  empty.width = ticker.pixelWidth;
  empty.height = ticker.pixelHeight;
  const ctx = empty.getContext('2d')!;
  const time = (run: (i: number) => void) => {
    const start = performance.now();
    for (let i = 0; i < frames; i += 1) run(i);
    ctx.getImageData(0, 0, 1, 1);
    return (performance.now() - start) / frames;
  };
  time(() => ticker.step(1 / 60));
  const emptyMs = time((i) => {
    ctx.clearRect(0, 0, empty.width, empty.height);
    ctx.fillStyle = i % 2 ? '#000' : '#fff';
    ctx.fillRect(0, 0, 1, 1);
  });
  const figureMs = time(() => ticker.step(1 / 60));
  return { figure: figureMs, empty: emptyMs };
}
