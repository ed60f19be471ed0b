// The install step of `make run`: the application icon in the user's hicolor
// theme and a desktop entry "Lumora" that starts the host, even from a folder
// whose name needs quoting; the window it opens carries the icon.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { hostBinary, hostPids, hostWindows, makeHostDirs, waitFor, type HostDirs } from './harness';

const ID = 'app.lumora.desktop';
const SIZES = [16, 32, 48, 64, 128, 256, 512];

/** Width and height from a PNG's header. */
function pngSize(file: string): [number, number] {
  const bytes = readFileSync(file);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe('desktop entry and icon', () => {
  let dirs: HostDirs;
  let entry: string;

  beforeAll(() => {
    dirs = makeHostDirs();
    const folder = join(dirs.root, 'Lumora 程序 $HOME "quoted"');
    mkdirSync(folder);
    symlinkSync(hostBinary, join(folder, 'lumora'));
    execFileSync('bash', [resolve('scripts/install-desktop-entry.sh'), join(folder, 'lumora')], {
      env: { ...process.env, XDG_DATA_HOME: dirs.env.XDG_DATA_HOME },
    });
    entry = join(dirs.env.XDG_DATA_HOME, 'applications', `${ID}.desktop`);
  });

  afterAll(async () => {
    for (const pid of hostPids(dirs)) process.kill(pid, 'SIGTERM');
    await waitFor(() => hostPids(dirs).length === 0, 100, 100);
    rmSync(dirs.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  });

  it('names the product and its icon', () => {
    const fields = Object.fromEntries(
      readFileSync(entry, 'utf8').split('\n').filter((line) => line.includes('=')).map((line) => line.split(/=(.*)/s).slice(0, 2)),
    );
    expect(fields).toMatchObject({ Type: 'Application', Name: 'Lumora', Comment: 'Lumora 桌面客户端：一张照片生成可漫游的 3D 场景', Icon: ID });
    for (const size of SIZES) {
      expect(pngSize(join(dirs.env.XDG_DATA_HOME, 'icons/hicolor', `${size}x${size}`, 'apps', `${ID}.png`))).toEqual([size, size]);
    }
  });

  it('starts the host, whose window shows the icon', async () => {
    // The host inherits gio's streams: with none, gio's end is not tied to the host's.
    const launch = spawnSync('gio', ['launch', entry], { env: { ...process.env, ...dirs.env }, stdio: 'ignore', timeout: 30_000 });
    expect(launch.status).toBe(0);
    const windows = await waitFor(() => {
      const found = hostWindows(hostPids(dirs));
      return found.length > 0 && found;
    }, 300, 100);
    expect(windows).toHaveLength(1);
    const icons = execFileSync('xprop', ['-id', windows[0], '_NET_WM_ICON'], { encoding: 'utf8' });
    const sizes = [...icons.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => Number(m[1]));
    expect(sizes).toEqual(expect.arrayContaining([16, 32, 48, 64, 128]));
  });
});
