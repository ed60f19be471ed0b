// A video export in the real desktop host: a work saved into the library is
// opened from the works library in the studio and exported; the video lands
// as video_<ms>.mp4 in the work's folder under the works folder and that
// folder is handed to the system opener.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { splatFromPhoto, syntheticPhoto } from '../../../web/studio/testing/splat-scene';
import { probeVideo } from '../../../web/studio/export/testing/mp4-probe';
import { HostSession, makeHostDirs, waitFor } from './harness';
import { enterWorksLibrary, loadLibraryModule } from './library-in-host';
import { worksFolderOf } from './shell-support';

const EXPORT_TIMEOUT = 600_000;
const jobId = `e2e-export-${process.pid}`;
const TITLE = '导出作品';
// "流畅": 1280 wide at 30 fps, 960 wide when the time estimate is over budget.
const TIER = 'low';
const TIER_WIDTH = 1280;
const FALLBACK_WIDTH = 960;
const FALLBACK_STATUS = /^按 1280 宽预计需要约 \d+ 秒，已改为 960 宽导出$/;
// 横移: the particle opening, six seconds of move and one second of settling.
const FRAMES = Math.round((2.6 + 6 + 1) * 30);

let host: HostSession;
let workFolder = '';

/** An `xdg-open` first on PATH that appends each argument list as one line of `log`. */
function recordingOpener(root: string): { path: string; log: string } {
  const bin = join(root, 'opener');
  const log = join(root, 'opener.log');
  mkdirSync(bin, { recursive: true });
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\necho "$*" >> '${log}'\n`, { mode: 0o755 });
  return { path: `${bin}:${process.env.PATH ?? ''}`, log };
}

const linesOf = (file: string) => {
  try {
    return readFileSync(file, 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

const videosInWorkFolder = () => {
  try {
    return readdirSync(workFolder).filter((name) => name.endsWith('.mp4'));
  } catch {
    return [];
  }
};

/** Saves the work with its scene through the library module, in the host's own storage. */
async function saveWorkWithScene(scene: Uint8Array): Promise<void> {
  await loadLibraryModule(host);
  // No service answers: the work has no photo, only the stored scene.
  const work = { job_id: jobId, ply_file: 'scene.ply', viewer_file: 'scene.splat', backend_url: 'http://127.0.0.1:9', title: TITLE, date: '2026/1/2', meta: '本地', createdAt: Date.now() };
  const saved = await host.runAsync<{ viewerReady?: boolean; error?: string }>(
    `const [work, base64, tier] = args;
     localStorage.setItem('nelva-perf-choice', tier);
     const scene = new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))]);
     window.lumoraLibrary.saveWork(work, { sceneBlob: scene }).then(done, (e) => done({ error: String(e) }));`,
    work,
    Buffer.from(scene).toString('base64'),
    TIER,
  );
  expect(saved).toMatchObject({ viewerReady: true });
}

/** Reloads the app without the library module, enters the works library and opens the work. */
async function openInStudio(): Promise<void> {
  await enterWorksLibrary(host);
  const opened = await waitFor(() => host.run<boolean>(`const b = document.querySelector('[aria-label="打开' + arguments[0] + '"]'); b?.click(); return !!b;`, TITLE), 300, 200);
  if (!opened) throw new Error('opening the work failed');
  const ready = await waitFor(() => host.run<boolean>(`return !!document.querySelector('.studio-viewer[data-scene-ready]')`), 600, 200);
  if (!ready) throw new Error('the studio did not load the scene');
}

describe('video export in the desktop host', () => {
  let openerLog = '';

  beforeAll(async () => {
    const dirs = makeHostDirs();
    workFolder = join(worksFolderOf(dirs), `scene_${jobId}`);
    const opener = recordingOpener(dirs.root);
    dirs.env.PATH = opener.path;
    openerLog = opener.log;
    host = await HostSession.start(dirs);
    await saveWorkWithScene(splatFromPhoto(syntheticPhoto(40, 27)));
    await openInStudio();
  }, 240_000);

  afterAll(async () => {
    await host?.close();
  });

  it(
    'writes video_<ms>.mp4 into the work folder and opens that folder',
    async () => {
      const before = videosInWorkFolder();
      const size = await host.run<{ w: number; h: number; supported: boolean }>(
        `[...document.querySelectorAll('.move-tag')].find((b) => b.textContent.includes('横移')).click();
         const canvas = document.querySelector('.studio-canvas-host canvas');
         window.exportStatuses = [];
         new MutationObserver(() => {
           const text = document.querySelector('.export-status')?.textContent;
           if (text && window.exportStatuses.at(-1) !== text) window.exportStatuses.push(text);
         }).observe(document.body, { subtree: true, childList: true, characterData: true });
         return { w: canvas.clientWidth, h: canvas.clientHeight, supported: !document.querySelector('.export-warning') };`,
      );
      expect(size.supported).toBe(true);
      const started = Date.now();
      await host.run(`document.querySelector('.export-button').click()`);

      const fresh = () => videosInWorkFolder().filter((name) => !before.includes(name));
      const videos = (await waitFor(() => (fresh().length ? fresh() : null), EXPORT_TIMEOUT / 500, 500)) ?? [];
      expect(videos).toHaveLength(1);
      const [name] = videos;
      expect(name).toMatch(/^video_\d{13}\.mp4$/);
      expect(Number(name.slice(6, -4))).toBeGreaterThanOrEqual(started);

      const statuses = await host.run<string[]>('return window.exportStatuses');
      const fellBack = statuses.some((s) => FALLBACK_STATUS.test(s));
      const width = fellBack ? FALLBACK_WIDTH : TIER_WIDTH;
      const facts = probeVideo(join(workFolder, name));
      expect(facts).toMatchObject({ codec: 'h264', width, height: Math.floor((width * size.h) / size.w / 2) * 2, frames: FRAMES });
      // The web view's encoder adds key frames of its own; the one every second must be there.
      const everySecond = Array.from({ length: Math.ceil(FRAMES / 30) }, (_, k) => k * 30);
      expect(facts.keyFrames).toEqual(expect.arrayContaining(everySecond));

      expect(await waitFor(() => linesOf(openerLog).length > 0, 100)).toBe(true);
      expect(linesOf(openerLog)).toEqual([workFolder]);
      const overlayGone = await waitFor(() => host.run<boolean>(`return !document.querySelector('.export-overlay')`), 100);
      expect(overlayGone).toBe(true);
      expect(await host.run('return document.querySelector(".export-error")?.textContent ?? ""')).toBe('');
    },
    EXPORT_TIMEOUT,
  );
});
