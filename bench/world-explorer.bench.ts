// The world explorer:
//  - fitting a 100k-triangle collision mesh to 400 splat samples (16 mirror
//    candidates) and building its BVH, against one brute-force scoring of a
//    single candidate over every triangle, in the same run;
//  - frames per second in Chromium (software WebGL) while walking through the
//    test world, against the same world re-rendered standing still.
// Run by hand: npx vitest run --config bench/vitest.bench.config.ts bench/world-explorer.bench.ts
import { rmSync } from 'node:fs';
import { resolve } from 'node:path';
import { BufferAttribute, BufferGeometry, Triangle, Vector3 } from 'three';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchChromium } from '../web/testing/browser';
import { Collider } from '../web/world/engine/collider';
import { fitCollider } from '../web/world/engine/collider-fit';
import { worldTransform } from '../web/world/engine/world-frame';
import { openExplorerPage, startEngine, waitForEvent } from '../web/world/engine/testing/explorer-page';
import { writeWorldFixtures } from '../web/world/engine/testing/world-fixtures';

const PHASE_MS = 6000;
const WORLD = worldTransform({ metricScale: 1.5, groundOffset: 0.2 });

/** A bumpy terrain of `side`² quads (2 triangles each), in world space. */
function terrain(side: number): BufferGeometry {
  const height = (x: number, z: number) => 0.4 * Math.sin(x * 0.7) * Math.cos(z * 0.5);
  const positions: number[] = [];
  const step = 40 / side;
  for (let i = 0; i < side; i++) {
    for (let j = 0; j < side; j++) {
      const [x0, z0, x1, z1] = [-20 + i * step, -20 + j * step, -20 + (i + 1) * step, -20 + (j + 1) * step];
      const p = (x: number, z: number) => [x, height(x, z), z];
      positions.push(...p(x0, z0), ...p(x1, z0), ...p(x1, z1), ...p(x0, z0), ...p(x1, z1), ...p(x0, z1));
    }
  }
  return new BufferGeometry().setAttribute('position', new BufferAttribute(new Float32Array(positions), 3));
}

function bruteForceMedian(geometry: BufferGeometry, samples: Vector3[]): number {
  const p = geometry.getAttribute('position');
  const t = new Triangle();
  const closest = new Vector3();
  const distances = samples.map((s) => {
    let best = Infinity;
    for (let i = 0; i < p.count; i += 3) {
      t.a.fromBufferAttribute(p, i);
      t.b.fromBufferAttribute(p, i + 1);
      t.c.fromBufferAttribute(p, i + 2);
      best = Math.min(best, t.closestPointToPoint(s, closest).distanceTo(s));
    }
    return best;
  });
  return distances.sort((a, b) => a - b)[distances.length >> 1];
}

it('collision mesh: fit and BVH build for 100k triangles', async () => {
  const world = terrain(224);
  const triangles = world.getAttribute('position').count / 3;
  const samples = Array.from({ length: 400 }, (_, k) => {
    const x = -18 + ((k * 37) % 36);
    const z = -18 + ((k * 53) % 36);
    return new Vector3(x, 0.4 * Math.sin(x * 0.7) * Math.cos(z * 0.5), z);
  });
  const file = world.clone().applyMatrix4(WORLD.clone().invert());
  const pacing = { now: () => performance.now(), yieldTurn: () => Promise.resolve(), cancelled: () => false };

  let t = performance.now();
  const result = await fitCollider(file.clone(), samples, WORLD, pacing);
  const fitMs = performance.now() - t;
  t = performance.now();
  const collider = new Collider(file.clone().applyMatrix4(WORLD));
  const bvhMs = performance.now() - t;
  t = performance.now();
  bruteForceMedian(world, samples.slice(0, 40));
  const bruteMs = ((performance.now() - t) * samples.length) / 40;
  collider.dispose();
  console.log(
    `world collider, ${triangles} triangles, 400 samples: fit (${result.kind}, 16 candidates incl. BVH) ${fitMs.toFixed(0)} ms, ` +
      `collision BVH build ${bvhMs.toFixed(0)} ms; one candidate scored by brute force ${bruteMs.toFixed(0)} ms ` +
      `(fit is ${(fitMs / bruteMs).toFixed(3)}× of one brute-force candidate)`,
  );
});

let dir = '';
let browser: Browser;
beforeAll(async () => {
  dir = writeWorldFixtures();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

it('frames per second walking against standing still', async () => {
  const { page } = await openExplorerPage(browser, dir, {}, resolve(__dirname, '..', process.env.LUMORA_DIST ?? 'dist'));
  await startEngine(page, {
    assets: { splats: { full_res: '/fixtures/world_full_res.spz' }, collider: '/fixtures/course.glb' },
    autoQuality: false,
  });
  await waitForEvent(page, 'ready');
  /**
   * Frames per second while `run` drives the engine: the engine renders inside
   * the animation frame, so under software WebGL the frame rate is its render rate.
   */
  const phase = (run: string, stop: string) =>
    page.evaluate(
      async ({ run, stop, phaseMs }) => {
        const engine = (window as unknown as { __engine: unknown }).__engine;
        new Function('engine', run)(engine);
        const stamps: number[] = [];
        const until = performance.now() + phaseMs;
        while (performance.now() < until) stamps.push(await new Promise<number>((r) => requestAnimationFrame(r)));
        new Function('engine', stop)(engine);
        return (stamps.length - 1) / ((stamps[stamps.length - 1] - stamps[0]) / 1000);
      },
      { run, stop, phaseMs: PHASE_MS },
    );
  const fps = {
    still: await phase('window.__still = setInterval(() => engine.requestRender(60), 100);', 'clearInterval(window.__still);'),
    walking: await phase(
      'engine.setMoveInput(0, 1); window.__turn = setInterval(() => engine.look(6, 0), 50);',
      'clearInterval(window.__turn); engine.setMoveInput(0, 0);',
    ),
  };
  const debug = await page.evaluate(() => (window as unknown as { __engine: { __debug: object } }).__engine.__debug);
  console.log(
    `world explorer, ${JSON.stringify(debug)}: walking ${fps.walking.toFixed(2)} fps, standing still re-rendered ${fps.still.toFixed(2)} fps ` +
      `(walking at ${(fps.walking / fps.still).toFixed(2)}× the still rate)`,
  );
  await page.close();
});
