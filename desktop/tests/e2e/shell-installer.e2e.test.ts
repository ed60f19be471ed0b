// local_engine_install through the real bridge with a fake installer script
// that writes its status file and starts a long-running child of its own.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { HostSession, makeHostDirs, waitFor } from './harness';
import { fakeGpu, isAlive, provideEngineFiles } from './shell-support';

const STATUS = '{"state":"running","step":1,"steps":3,"label":"下载运行环境"}';

const fakeInstaller = `#!/bin/sh
while [ $# -gt 0 ]; do [ "$1" = -Status ] && status=$2; shift; done
sleep 600 &
echo "$$ $!" > "$(dirname "$status")/installer-pids"
printf '%s' '${STATUS}' > "$status"
wait
`;

describe('engine installer through the bridge', () => {
  let host: HostSession;
  let removeEngineFiles = () => {};
  let engineData = '';

  beforeAll(async () => {
    removeEngineFiles = provideEngineFiles({ 'engine.py': '', 'install-engine.sh': fakeInstaller });
    const dirs = makeHostDirs();
    fakeGpu(dirs);
    engineData = join(dirs.env.XDG_DATA_HOME, 'app.lumora.desktop', 'engine');
    host = await HostSession.start(dirs);
  });
  afterAll(async () => {
    await host?.close();
    removeEngineFiles();
  });

  const install = (action: string) => host.invoke('local_engine_install', { action });
  const installerPids = () => readFileSync(join(engineData, 'installer-pids'), 'utf8').trim().split(' ').map(Number);
  const statusOnceWritten = () =>
    waitFor(async () => {
      const answer = await install('status');
      return answer.ok && (answer.value as { status: string | null }).status !== null ? answer : null;
    });

  it('starts, reports, refuses a second start, and cancel ends the whole tree', async () => {
    expect(await install('Start')).toEqual({ ok: false, error: '未知操作' });
    const started = await install('start');
    expect(started).toMatchObject({ ok: true, value: { running: true } });
    expect(await statusOnceWritten()).toEqual({ ok: true, value: { running: true, status: STATUS } });
    const pids = installerPids();
    expect(await install('start')).toEqual({ ok: true, value: { running: true, status: STATUS } });
    expect(installerPids()).toEqual(pids);
    expect(pids.every(isAlive)).toBe(true);

    expect(await install('cancel')).toEqual({ ok: true, value: { running: false, status: STATUS } });
    expect(await waitFor(() => pids.every((pid) => !isAlive(pid)))).toBe(true);
  });

  it('ends the installer tree when the window closes', async () => {
    expect(await install('start')).toMatchObject({ ok: true, value: { running: true } });
    await statusOnceWritten();
    const pids = installerPids();
    expect(pids.every(isAlive)).toBe(true);

    await host.invoke('plugin:window|close', { label: 'main' }).catch(() => undefined);
    await waitFor(() => host.pids().length === 0, 100, 100);
    expect(host.pids()).toEqual([]);
    expect(await waitFor(() => pids.every((pid) => !isAlive(pid)))).toBe(true);
  });
});
