// Refraction maps: computing and encoding one against the cached lookup the
// tab bar does on every render, and a spring frame against a map. Run by hand:
//   npx vitest run --config bench/vitest.bench.config.ts bench/frame-glass.bench.ts
import { it } from 'vitest';
import { displacementPixels, refractionMap } from '../web/ui/glass/displacement';
import { encodePng } from '../web/ui/glass/png';
import { EdgeSpring } from '../web/ui/springs';

function perCall(run: (i: number) => void, rounds: number): number {
  const start = performance.now();
  for (let i = 0; i < rounds; i++) run(i);
  return (performance.now() - start) / rounds;
}

it('refraction map: compute versus cached', () => {
  const bar = { kind: 'bar', pixelRatio: 2 } as const;
  const compute = perCall((i) => {
    const map = displacementPixels(420 + (i % 3), 44, bar)!;
    encodePng(map.rgba, map.width, map.height);
  }, 20);
  refractionMap(420, 44, bar);
  const cached = perCall(() => refractionMap(420, 44, bar), 20_000);
  const pill = new EdgeSpring({ left: 0, right: 80 });
  const spring = perCall((i) => {
    pill.target = { left: (i % 2) * 300, right: (i % 2) * 300 + 80 };
    pill.step(1 / 60);
  }, 20_000);
  console.log(
    `[frame bench] 420×44 bar map at 2×: compute+encode ${compute.toFixed(2)} ms, cached ${(cached * 1000).toFixed(2)} µs ` +
      `(×${Math.round(compute / cached)}); one pill spring frame ${(spring * 1000).toFixed(2)} µs ` +
      `(a map costs ${Math.round(compute / spring)} spring frames)`,
  );
});
