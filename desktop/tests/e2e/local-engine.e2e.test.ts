// The real engine.py in the real desktop host: the machine has no NVIDIA GPU
// and no SHARP weights, so the test installs what the installer would leave
// (a runtime root named by engine-runtime.txt, its Python environment holding
// a stand-in SHARP package, and a checkpoint), fakes the driver library and
// forces the CPU. The host finds the environment, starts the engine.py
// installed beside it, and the create page develops a photo through it; the
// studio then shows the scene and 修图 its page, each on its first visit.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

import { clickButtonScript, HostSession, makeHostDirs, waitFor, type HostDirs } from './harness';
import { engineFiles, fakeGpu } from './shell-support';

const debianPython = '/usr/bin/python3';
const standin = resolve('backend/local_engine/tests/standin.py');

/** A runtime root as the installer leaves it; answers the engine data folder. */
function installedRuntime(dirs: HostDirs): string {
  const root = join(dirs.root, 'engine-runtime');
  const site = join(root, 'python', 'lib', 'python3.11', 'site-packages');
  mkdirSync(join(root, 'models'), { recursive: true });
  execFileSync(debianPython, [standin, site]);
  execFileSync('mv', [join(site, 'standin.pt'), join(root, 'models', 'sharp_2572gikvuh.pt')]);
  for (const name of ['torch', 'fastapi', 'uvicorn', 'multipart']) {
    symlinkSync(join('/usr/lib/python3/dist-packages', name), join(site, name));
  }
  mkdirSync(join(root, 'python', 'bin'));
  writeFileSync(join(root, 'python', 'bin', 'python3'), `#!/bin/sh\nPYTHONPATH='${site}' exec ${debianPython} "$@"\n`, { mode: 0o755 });
  const data = join(dirs.env.XDG_DATA_HOME, 'app.lumora.desktop', 'engine');
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, 'engine-runtime.txt'), `${root}\n`);
  return data;
}

const panelText = (session: HostSession) =>
  session.run<string | null>(`return document.querySelector('.compute-panel')?.innerText ?? null`);

/** Draws a small JPEG in the page and hands it to the create page's file input. */
const choosePhotoScript = `
  const canvas = document.createElement('canvas');
  canvas.width = 240;
  canvas.height = 160;
  const g = canvas.getContext('2d');
  g.fillStyle = '#2d4263';
  g.fillRect(0, 0, 240, 160);
  g.fillStyle = '#ecdbba';
  g.fillRect(90, 40, 60, 80);
  canvas.toBlob((blob) => {
    const input = document.querySelector('.create-page input[type=file]');
    const files = new DataTransfer();
    files.items.add(new File([blob], 'photo.jpg', { type: 'image/jpeg' }));
    input.files = files.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    done(true);
  }, 'image/jpeg', 0.9);`;

describe('the local engine in the desktop host', () => {
  let host: HostSession | undefined;
  afterAll(async () => {
    await host?.close().catch((e) => console.warn('[local engine e2e] cleanup:', e));
  });

  it('is found, started through local_engine_start and develops a photo from the create page', async () => {
    expect(existsSync(join(engineFiles, 'engine.py'))).toBe(true);
    const dirs = makeHostDirs();
    fakeGpu(dirs);
    dirs.env.LUMORA_ENGINE_ONLY_RUNTIME = '1';
    dirs.env.LUMORA_ENGINE_DEVICE = 'cpu';
    const engineData = installedRuntime(dirs);
    host = await HostSession.start(dirs);
    const session = host;

    await waitFor(() => session.run<boolean>(`
      ${clickButtonScript('直接进入')};
      [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '创作')?.click();
      return !!document.querySelector('.create-page');`));
    // Importing torch takes a while on a busy machine.
    const ready = await waitFor(async () => (await panelText(session))?.includes('照片在这台电脑上处理'), 1_200, 250);
    expect(ready, (await panelText(session)) ?? 'no compute panel').toBe(true);

    await session.runAsync(choosePhotoScript);
    const studio = await waitFor(
      () => session.run<boolean>(`return document.querySelector('[aria-current=page]')?.textContent === '工作室'`),
      1_200,
      250,
    );
    expect(studio).toBe(true);
    // The first visits to the studio and to 修图 show their pages, the studio with the scene.
    const sceneShown = await waitFor(
      () => session.run<boolean>(`return !!document.querySelector('.studio-page .studio-viewer[data-scene-ready]')`),
      1_200,
      250,
    );
    expect(sceneShown).toBe(true);
    await session.run(`document.querySelector('.nav-tabs')?.querySelectorAll('button').forEach((b) => b.textContent.trim() === '修图' && b.click())`);
    expect(await waitFor(() => session.run<boolean>(`return !!document.querySelector('.retouch-page')`), 600, 250)).toBe(true);
    const jobs = readdirSync(join(engineData, 'jobs'));
    expect(jobs).toHaveLength(1);
    const files = readdirSync(join(engineData, 'jobs', jobs[0]));
    expect(files.filter((f) => /^scene_[0-9a-f]{32}(\.ply|\.splat|_mobile\.splat)$/.test(f))).toHaveLength(3);
  }, 600_000);
});
