// The landing showcase: time from navigation to the first poster painted and
// to the first live frame of the first scene, against the same poster on a
// bare page of the same service, in the same run (median of 3 cold visits).
// Scenes come from <build>/scenes/full when built (make run), else the test ones.
// Run by hand: npx vitest run --config bench/vitest.bench.config.ts bench/landing-showcase.bench.ts
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchChromium } from '../web/testing/browser';
import { startReferenceService, type ReferenceService } from '../web/testing/reference-service';

const BUILD = process.env.BUILD ?? 'build';
const FULL = path.resolve(BUILD, 'scenes', 'full');
const SCENE_DIR = existsSync(FULL) ? FULL : path.resolve(BUILD, 'scenes', 'test');
const ROUNDS = 3;
const DEADLINE = { timeout: 300_000 };
const BARE = '<!doctype html><body style="margin:0;background:#171710"><img id="p" style="width:100vw;height:100vh;object-fit:cover" src="/scene/victoria-full-v1.webp"></body>';

let browser: Browser;
let service: ReferenceService;
beforeAll(async () => {
  service = await startReferenceService(18190, ['--web', process.env.LUMORA_DIST ?? 'dist']);
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

async function freshPage(): Promise<Page> {
  const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  await page.route((url) => url.pathname.startsWith('/scene/') || url.pathname === '/bare.html', (route) => {
    const name = path.basename(new URL(route.request().url()).pathname);
    if (name === 'bare.html') return route.fulfill({ contentType: 'text/html', body: BARE });
    return route.fulfill({ body: readFileSync(path.join(SCENE_DIR, name)), contentType: name.endsWith('.webp') ? 'image/webp' : 'application/octet-stream' });
  });
  return page;
}

/** performance.now() in the page once `predicate` holds (polled each frame). */
const whenTrue = (page: Page, predicate: string) =>
  page.waitForFunction(`(${predicate}) ? performance.now() : false`, undefined, { ...DEADLINE, polling: 'raf' }).then((h) => h.jsonValue() as Promise<number>);

const POSTER_SHOWN = `(() => { const i = document.querySelector('img[data-poster], #p'); return !!i && i.complete && i.naturalWidth > 0; })()`;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

it('landing: first poster and first live frame against a bare page showing the poster', async () => {
  const bare: number[] = [], poster: number[] = [], frame: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const b = await freshPage();
    await b.goto(`${service.url}/bare.html`);
    bare.push(await whenTrue(b, POSTER_SHOWN));
    await b.context().close();

    const page = await freshPage();
    await page.goto(`${service.url}/?nointro&dwell=600000`);
    poster.push(await whenTrue(page, POSTER_SHOWN));
    frame.push(await whenTrue(page, `!!document.querySelector('.hero-view[data-frame]')`));
    await page.context().close();
  }
  const [bp, lp, lf] = [median(bare), median(poster), median(frame)];
  console.log(
    `[landing bench] scenes: ${path.basename(SCENE_DIR)}; bare page poster ${bp.toFixed(0)} ms; ` +
      `landing poster ${lp.toFixed(0)} ms (×${(lp / bp).toFixed(2)}), first live frame ${lf.toFixed(0)} ms (×${(lf / bp).toFixed(2)} the bare poster)`,
  );
});

// A switch whose scene file was prefetched loads without a HEAD check, so the
// HEAD requests after the first scene count the misses.
it('landing: prefetch hit rate across a full cycle of the scenes', async () => {
  const dwell = Number(process.env.LANDING_BENCH_DWELL ?? 8000);
  const page = await freshPage();
  const heads: string[] = [];
  page.on('request', (r) => r.method() === 'HEAD' && r.url().includes('.ksplat') && heads.push(new URL(r.url()).pathname));
  await page.goto(`${service.url}/?nointro&dwell=${dwell}`);
  const order: string[] = [];
  const ready = (id: string) => page.locator(`.landing-x[data-scene="${id}"][data-status="ready"]`).waitFor(DEADLINE);
  await ready('victoria');
  const ids = await page.getByRole('radiogroup', { name: '切换展示场景' }).getByRole('radio').count();
  const first = heads.length;
  for (let i = 0; i < ids; i++) {
    const id = await page.waitForFunction(
      (seen) => {
        const el = document.querySelector('.landing-x');
        const scene = el?.getAttribute('data-scene');
        return el?.getAttribute('data-status') === 'ready' && scene !== seen ? scene : false;
      },
      order.at(-1) ?? 'victoria',
      { ...DEADLINE, polling: 100 },
    );
    order.push((await id.jsonValue()) as string);
  }
  const misses = heads.length - first;
  console.log(
    `[landing bench] prefetch over ${order.length} switches (dwell ${dwell} ms; ${order.join(' → ')}): ` +
      `${order.length - misses} hits, ${misses} misses, hit rate ${(((order.length - misses) / order.length) * 100).toFixed(0)} %`,
  );
  await page.context().close();
});
