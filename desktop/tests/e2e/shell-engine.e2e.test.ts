// local_engine_start through the real bridge with a fake engine: a fake
// Python environment that passes the environment check, whose python3 runs
// engine.py, a tiny HTTP server answering /healthz on the engine port.
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { HostSession, makeHostDirs, waitFor } from './harness';
import { engineFiles, fakeGpu, isAlive, processesWith, provideEngineFiles } from './shell-support';

const ENGINE = 'http://127.0.0.1:47821';
const LAST_WORDS = ['loading model', '', 'step 1 of 2', 'step 2 of 2', '   ', 'fatal: fake engine stopped'];

const fakeEngine = `
import json, os, sys
from http.server import BaseHTTPRequestHandler, HTTPServer

args = sys.argv[1:]
port = int(args[args.index('--port') + 1])
print('fake engine on port', port)

class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        body = json.dumps({'status': 'ok', 'pid': os.getpid(), 'args': args,
                           'encoding': os.environ.get('PYTHONIOENCODING'),
                           'ckpt': os.environ.get('SHARP_CKPT')}).encode()
        self.send_response(200)
        self.send_header('content-type', 'application/json')
        self.send_header('content-length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if self.path == '/quit':
            print(${JSON.stringify(LAST_WORDS.join('\n'))}, file=sys.stderr, flush=True)
            os._exit(3)

    def log_message(self, *args):
        pass

HTTPServer(('127.0.0.1', port), Handler).serve_forever()
`;

/** A Python environment folder that passes the host's environment check. */
function fakePythonEnvironment(root: string): string {
  const env = join(root, 'sharp-env');
  const site = join(env, 'lib', 'python3.11', 'site-packages');
  for (const dir of ['sharp/cli', 'torch', 'fastapi', 'uvicorn', 'multipart']) {
    mkdirSync(join(site, dir), { recursive: true });
  }
  writeFileSync(join(site, 'sharp', 'cli', 'predict.py'), '');
  mkdirSync(join(env, 'bin'), { recursive: true });
  writeFileSync(join(env, 'bin', 'python3'), '#!/bin/sh\nexec python3 "$@"\n');
  chmodSync(join(env, 'bin', 'python3'), 0o755);
  return env;
}

type Health = { pid: number; args: string[]; encoding: string; ckpt: string | null };
const health = () =>
  fetch(`${ENGINE}/healthz`).then((r) => r.json() as Promise<Health>, () => null);

describe('local engine through the bridge', () => {
  let host: HostSession;
  let removeEngineFiles = () => {};
  let env = '';
  const enginePy = join(engineFiles, 'engine.py');

  beforeAll(async () => {
    removeEngineFiles = provideEngineFiles({ 'engine.py': fakeEngine });
    const dirs = makeHostDirs();
    fakeGpu(dirs);
    env = fakePythonEnvironment(dirs.root);
    dirs.env.LUMORA_ENGINE_PYTHON = env;
    host = await HostSession.start(dirs);
  });
  afterAll(async () => {
    await host?.close();
    removeEngineFiles();
  });

  it('starts one engine, reports its end with the last log lines, starts again and ends with the window', async () => {
    const answer = { ok: true, value: { url: ENGINE, python: join(env, 'bin', 'python3') } };
    expect(await host.invoke('local_engine_start')).toEqual(answer);
    const first = await waitFor(health, 100, 100);
    expect(first?.encoding).toBe('utf-8');
    expect(first?.ckpt).toBeNull();
    expect(first?.args.slice(0, 3)).toEqual(['--port', '47821', '--parent-pid']);
    expect(first?.args.slice(4)).toEqual(['--data', join(host.dirs.env.XDG_DATA_HOME, 'app.lumora.desktop', 'engine')]);

    expect(await host.invoke('local_engine_start')).toEqual(answer);
    expect(processesWith(enginePy)).toEqual([first?.pid]);

    await fetch(`${ENGINE}/quit`);
    // an exiting process drops its command line before it has ended: wait on its pid
    await waitFor(() => !isAlive(first!.pid));
    const kept = LAST_WORDS.filter((line) => line.trim()).slice(-4);
    expect(await host.invoke('local_engine_start')).toEqual({ ok: false, error: `本机引擎已退出：${kept.join('\n')}` });

    expect(await host.invoke('local_engine_start')).toEqual(answer);
    const second = await waitFor(health, 100, 100);
    expect(second?.pid).not.toBe(first?.pid);

    await host.invoke('plugin:window|close', { label: 'main' }).catch(() => undefined);
    await waitFor(() => host.pids().length === 0, 100, 100);
    expect(host.pids()).toEqual([]);
    expect(processesWith(enginePy)).toEqual([]);
    expect(await health()).toBeNull();
  });
});
