#!/usr/bin/env node
// Renders the overview page's camera-move demos from one demonstration
// photograph: the reference service develops it into a scene, the studio
// viewer (its test page, in headless Chromium) plays each camera move on a
// held clock frame by frame, and ffmpeg encodes the frames as H.264.
// Writes into <out> (default web/public):
//   demo/demo-<move>.mp4, demo/demo-<move>-v1.webp   the four moves and posters
//   demo/compute-960-v1.webp, demo/compute-1600-v1.webp   a wide still of the scene
//   scene/wall/motion-1..12.webp                       three frames of each move
// Usage: node scripts/overview-demos.mjs [build-dir] [out-dir] [scene-id]
// Run by hand, not by the build: it needs a built lumora-reference
// (`cmake --build build --target lumora-reference`), ffmpeg and Chromium, and
// takes about 5 minutes on two idle cores. Its output (about 1 MB)
// is committed under web/public, so every build ships the same files; run it
// again and commit the result when the studio's moves or the scene change.
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

const root = resolve(import.meta.dirname, '..');
const [buildDir = 'build', outDir = 'web/public', sceneId = 'california'] = process.argv.slice(2);
const PORT = 18019;
// The overview's demo id, the studio move it shows, the move's loop in seconds
// and how much narrower than the photograph's the demo's lens is (as a ratio
// of the half-angle tangents). A one-photo scene ends at the photo's frame and
// thins out right in front of the camera: the narrower lens keeps the widest
// view of each move (the dolly zoom opens its lens by 1.8 / 1.1) inside what
// was photographed.
const MOVES = [
  { id: 'orbit', move: 'orbit', seconds: 8, narrower: 1.25 },
  { id: 'dolly', move: 'push', seconds: 6, narrower: 1.15 },
  { id: 'arc', move: 'arcpush', seconds: 7, narrower: 1.25 },
  { id: 'zoom', move: 'dollyzoom', seconds: 6, narrower: 1.8 },
];
const FPS = 8;
const PHOTO_WIDTH = 800;
const VIDEO = { width: 640, height: 427 };
// the studio stage is 3:2; the demos are 16:10
const SIXTEEN_TEN = 'crop=iw:iw*10/16';
const STILL = { width: 1600, height: 1000, cropHeight: 688 };

const work = mkdtempSync(join(tmpdir(), 'lumora-overview-demos-'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ffmpeg = (...args) => execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);

async function startService() {
  const binary = join(root, buildDir, 'backend/reference/lumora-reference');
  const child = spawn(binary, ['--port', String(PORT), '--data', join(work, 'data'), '--density', 'full'], { stdio: 'inherit' });
  for (;;) {
    if (child.exitCode !== null) throw new Error('the reference service ended');
    try {
      if ((await fetch(`http://127.0.0.1:${PORT}/healthz`)).ok) return child;
    } catch {
      await sleep(200);
    }
  }
}

/** Develops the scene's photograph the way the create page does and returns the viewer scene's bytes. */
async function developScene(service) {
  const sources = JSON.parse(readFileSync(join(root, 'web/showcase/scene-sources.json'), 'utf8'));
  const source = sources.scenes.find((s) => s.id === sceneId);
  // a smaller photo makes a lighter scene that software rendering draws in reasonable time
  const photo = join(work, 'photo.jpg');
  ffmpeg('-i', source.photo, '-vf', `scale=${PHOTO_WIDTH}:-2`, '-q:v', '3', photo);
  const form = new FormData();
  form.append('image', new Blob([readFileSync(photo)], { type: 'image/jpeg' }), 'photo.jpg');
  const job = await (await fetch(`${service}/generate`, { method: 'POST', body: form })).json();
  for (;;) {
    const status = await (await fetch(`${service}/status/${job.call_id}`, { headers: { 'X-Nelva-Token': job.job_token } })).json();
    if (status.status === 'error') throw new Error(status.message);
    const link = status.viewer_file && status.file_urls?.[status.viewer_file];
    if (link) return new Uint8Array(await (await fetch(new URL(link, service))).arrayBuffer());
    await sleep(1000);
  }
}

async function buildViewerPage(dir) {
  const { build } = await import('vite');
  const react = (await import('@vitejs/plugin-react')).default;
  await build({
    configFile: false, root: join(root, 'web'), base: './', logLevel: 'warn', plugins: [react()],
    build: { outDir: dir, emptyOutDir: true, chunkSizeWarningLimit: 8192,
      rollupOptions: { input: [join(root, 'web/studio/testing/harness.html')] } },
  });
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

function serve(dir, scene) {
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (path === '/demo.splat') return res.end(scene);
    try {
      const body = await readFile(join(dir, path));
      res.writeHead(200, { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)));
}

// Once asked, the page's clock stands still at a given time: frames are drawn
// for exactly that moment of the move, however slow the machine is.
const HELD_CLOCK = () => {
  const realNow = performance.now.bind(performance);
  const realFrame = window.requestAnimationFrame.bind(window);
  let held = null;
  performance.now = () => held ?? realNow();
  window.requestAnimationFrame = (cb) => realFrame((t) => cb(held ?? t));
  window.holdClock = (t) => {
    held = t;
  };
  window.frames2 = (n) => new Promise((done) => {
    const step = (k) => (k === 0 ? done() : realFrame(() => step(k - 1)));
    step(n);
  });
};

async function shoot(page, file, settleFrames = 2) {
  // a few frames for the depth order of the splats to catch up with the camera
  await page.evaluate((n) => window.frames2(n), settleFrames);
  await page.locator('.studio-viewer canvas').first().screenshot({ path: file });
}

async function renderMoves(page) {
  const photoFov = await page.evaluate(() => window.studio.session.baseFov);
  const halfTan = Math.tan((photoFov * Math.PI) / 360);
  for (const { id, move, seconds, narrower } of MOVES) {
    const dir = join(work, id);
    mkdirSync(dir);
    const count = seconds * FPS;
    const fov = (360 / Math.PI) * Math.atan(halfTan / narrower);
    await page.evaluate(({ m, f }) => {
      window.holdClock(0);
      window.studio.session.baseFov = f;
      window.studio.session.setPreviewMode(m);
    }, { m: move, f: fov });
    for (let k = 0; k < count; k++) {
      await page.evaluate((t) => window.holdClock(t), (k * 1000) / FPS);
      await shoot(page, join(dir, `${String(k).padStart(4, '0')}.png`));
    }
    console.log(`rendered ${id}: ${count} frames`);
  }
}

function encode(out) {
  mkdirSync(join(out, 'demo'), { recursive: true });
  mkdirSync(join(out, 'scene/wall'), { recursive: true });
  MOVES.forEach(({ id, seconds }, m) => {
    const frames = join(work, id, '%04d.png');
    ffmpeg('-framerate', String(FPS), '-i', frames, '-vf', SIXTEEN_TEN, '-c:v', 'libx264', '-preset', 'slow', '-crf', '27', '-pix_fmt', 'yuv420p',
      '-profile:v', 'main', '-movflags', '+faststart', '-an', join(out, 'demo', `demo-${id}.mp4`));
    ffmpeg('-i', join(work, id, '0000.png'), '-vf', SIXTEEN_TEN, '-c:v', 'libwebp', '-quality', '78', join(out, 'demo', `demo-${id}-v1.webp`));
    const count = seconds * FPS;
    for (let j = 0; j < 3; j++) {
      const frame = join(work, id, `${String(Math.floor((j * count) / 3)).padStart(4, '0')}.png`);
      ffmpeg('-i', frame, '-vf', SIXTEEN_TEN, '-c:v', 'libwebp', '-quality', '72', join(out, 'scene/wall', `motion-${m * 3 + j + 1}.webp`));
    }
  });
  const still = join(work, 'still.png');
  const crop = `crop=${STILL.width}:${STILL.cropHeight}`;
  ffmpeg('-i', still, '-vf', crop, '-c:v', 'libwebp', '-quality', '76', join(out, 'demo', 'compute-1600-v1.webp'));
  ffmpeg('-i', still, '-vf', `${crop},scale=960:-2`, '-c:v', 'libwebp', '-quality', '76', join(out, 'demo', 'compute-960-v1.webp'));
}

async function main() {
  const service = await startService();
  let server;
  let browser;
  try {
    const scene = await developScene(`http://127.0.0.1:${PORT}`);
    console.log(`developed ${sceneId}: ${scene.length} bytes`);
    const pages = join(work, 'pages');
    await buildViewerPage(pages);
    server = await serve(pages, scene);
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium', headless: true,
      args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
    });
    const page = await browser.newPage({ viewport: { width: STILL.width, height: STILL.height }, deviceScaleFactor: 1 });
    page.setDefaultTimeout(600_000);
    await page.addInitScript(HELD_CLOCK);
    await page.goto(`http://127.0.0.1:${server.address().port}/studio/testing/harness.html?url=/demo.splat&steady&theme=dark`);
    await page.addStyleTag({ content: '.harness { width: auto; padding: 0; } .studio-keyhint { display: none; } .studio-viewer, .studio-viewer * { border-radius: 0 !important; }' });
    await page.waitForSelector('.studio-viewer[data-scene-ready]');
    await page.evaluate(() => {
      window.holdClock(0);
      window.studio.session.setPreviewMode('free');
    });
    await shoot(page, join(work, 'still.png'), 30);
    await page.setViewportSize(VIDEO);
    await renderMoves(page);
    encode(resolve(root, outDir));
    writeFileSync(join(resolve(root, outDir), 'demo', 'SOURCE.txt'),
      `Rendered by scripts/overview-demos.mjs from the demonstration scene "${sceneId}" (see /scene/CREDITS.txt).\n`);
  } finally {
    await browser?.close();
    server?.close();
    service.kill('SIGTERM');
    rmSync(work, { recursive: true, force: true });
  }
}

await main();
