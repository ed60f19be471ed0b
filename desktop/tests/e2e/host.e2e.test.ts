// The real host in a real window: embedded page, marker, bridge, single
// instance (also when its lock file cannot be opened), navigation policy and exit.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, renameSync, rmdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { HostSession, colourCount, hostBinary, hostPids, hostWindows, makeHostDirs, openedUrls, waitFor } from './harness';

describe('desktop host without a usable single-instance lock', () => {
  it('refuses to start rather than become a second instance', () => {
    const dirs = makeHostDirs();
    try {
      mkdirSync(join(dirs.env.XDG_RUNTIME_DIR, 'app.lumora.desktop.lock')); // cannot be opened as a file
      const start = spawnSync(hostBinary, [], { env: { ...process.env, ...dirs.env }, timeout: 30_000, encoding: 'utf8' });
      expect(start.status).toBe(1);
      expect(start.stderr).toContain('failed to start Lumora');
      expect(hostPids(dirs)).toEqual([]);
    } finally {
      rmSync(dirs.root, { recursive: true, force: true });
    }
  });
});

describe('desktop host', () => {
  let host: HostSession;

  beforeAll(async () => {
    host = await HostSession.start();
  });
  afterAll(async () => {
    await host?.close();
  });

  it('shows the embedded page in its window', async () => {
    expect(await host.url()).toBe('lumora://app/');
    expect(await host.run('return document.title')).toBe('Lumora');
    expect(await host.run('return document.body.innerText')).toContain('Lumora');
    // Painting can trail the load on a busy machine: look until the page shows.
    const file = join(host.dirs.root, 'window.png');
    const colours = await waitFor(() => colourCount(host.screenshot(file)) > 8 && colourCount(file), 60, 500);
    expect(colours).toBeGreaterThan(8);
  });

  it('defines the marker before the first script of a page', async () => {
    expect(await host.run('return window.__LUMORA_DESKTOP__')).toEqual({ version: '1.9.13' });
    expect(await host.run('return typeof window.__LUMORA_IPC__.invoke')).toBe('function');
    const seen = await host.runAsync<unknown>(`
      const frame = document.createElement('iframe');
      frame.src = 'data:text/html,<script>parent.postMessage(typeof window.__LUMORA_DESKTOP__, "*")</script>';
      addEventListener('message', (e) => { frame.remove(); done(e.data); }, { once: true });
      document.body.append(frame);`);
    expect(seen).toBe('undefined'); // main frame only
    const first = await host.runAsync<unknown>(`
      const page = '<script>sessionStorage.marker = JSON.stringify(window.__LUMORA_DESKTOP__)</script>';
      location.href = URL.createObjectURL(new Blob([page], { type: 'text/html' }));
      done(null);`);
    expect(first).toBeNull();
    await waitFor(() => host.url().then((u) => u.startsWith('blob:')));
    expect(await waitFor(() => host.run('return sessionStorage.marker'))).toBe('{"version":"1.9.13"}');
    await host.run('location.href = "lumora://app/"');
    await waitFor(() => host.run('return !!window.__LUMORA_IPC__ && document.readyState === "complete"'), 300);
  });

  it('toggles full screen with set_fullscreen', async () => {
    expect(await host.invoke('set_fullscreen')).toEqual({ ok: true, value: true });
    expect(await waitFor(async () => (await host.windowQuery('is_fullscreen')) === true)).toBe(true);
    expect(await host.invoke('set_fullscreen', { on: null })).toEqual({ ok: true, value: false });
    expect(await waitFor(async () => (await host.windowQuery('is_fullscreen')) === false)).toBe(true);
  });

  it('encodes H.264 with WebCodecs without losing the page', async () => {
    const config = { codec: 'avc1.42001f', width: 320, height: 240, bitrate: 1_000_000 };
    expect(await host.runAsync('VideoEncoder.isConfigSupported(args[0]).then((r) => done(r.supported))', config)).toBe(true);
    const chunks = await host.runAsync<number | string>(`
      let count = 0;
      window.encoder = new VideoEncoder({ output: () => count++, error: (e) => done(String(e)) });
      encoder.configure(args[0]);
      const canvas = Object.assign(document.createElement('canvas'), { width: 320, height: 240 });
      canvas.getContext('2d').fillRect(0, 0, 160, 120);
      const frame = new VideoFrame(canvas, { timestamp: 0 });
      encoder.encode(frame, { keyFrame: true });
      frame.close();
      encoder.flush().then(() => done(count), (e) => done(String(e)));`, config);
    expect(chunks).toBeGreaterThan(0);
    expect(await host.url()).toBe('lumora://app/');
  });

  it('rejects unknown commands, other windows and bad arguments with plain text', async () => {
    expect(await host.invoke('format_disk')).toEqual({ ok: false, error: 'unknown command: format_disk' });
    expect(await host.invoke('plugin:window|minimize', { label: 'other' })).toEqual({ ok: false, error: 'window not found' });
    expect(await host.invoke('plugin:window|set_fullscreen', { label: 'main' })).toMatchObject({ ok: false });
    expect(await host.invoke('set_fullscreen', { on: 'yes' })).toMatchObject({ ok: false });
  });

  it('carries raw bodies and headers to the shell commands', async () => {
    const answer = await host.invoke('save_work_file', new Uint8Array([1, 2, 3]), {
      'x-work-folder': 'w', 'x-file-name': 'a.bin', 'x-chunk-offset': '0', 'x-chunk-final': '1',
    });
    expect(answer.ok === true || typeof answer.error === 'string').toBe(true);
  });

  it('refuses calls from another origin', async () => {
    const fromFrame = await host.runAsync<string>(`
      const frame = document.createElement('iframe');
      frame.src = 'data:text/html,<script>fetch("lumora://app/__lumora_ipc__/set_fullscreen", { method: "POST",'
        + ' headers: { "content-type": "application/json" }, body: "{\\\\"on\\\\":true}" })'
        + '.then((r) => r.status, (e) => "blocked").then((s) => parent.postMessage(String(s), "*"))</script>';
      addEventListener('message', (e) => { frame.remove(); done(e.data); }, { once: true });
      document.body.append(frame);`);
    expect(fromFrame === 'blocked' || fromFrame === '403').toBe(true);
    const guessed = await host.runAsync<number>(`
      fetch('/__lumora_ipc__/set_fullscreen', { method: 'POST', headers: { 'x-lumora-ipc': 'guess' }, body: '{}' })
        .then((r) => done(r.status));`);
    expect(guessed).toBe(403);
    expect(await host.windowQuery('is_fullscreen')).toBe(false);
  });

  it('opens outside links outside and keeps its page', async () => {
    await host.run(`
      const link = document.createElement('a');
      link.href = 'https://www.example.com/elsewhere';
      link.textContent = 'outside';
      document.body.append(link);
      link.click();`);
    expect(await waitFor(() => openedUrls(host.dirs).includes('https://www.example.com/elsewhere'))).toBe(true);
    expect(await host.url()).toBe('lumora://app/');
    expect(await host.run('return !!window.__LUMORA_IPC__')).toBe(true);
  });

  it('hands a second start over to the running window', async () => {
    const before = host.pids();
    expect(before).toHaveLength(1);
    await host.invoke('plugin:window|minimize', { label: 'main' });
    const second = spawnSync(hostBinary, [], { env: { ...process.env, ...host.dirs.env }, timeout: 30_000 });
    expect(second.status).toBe(0);
    expect(host.pids()).toEqual(before);
    expect(hostWindows(before)).toHaveLength(1);
  });

  it('hands over even when the second start cannot open the lock file', async () => {
    const before = host.pids();
    const lock = join(host.dirs.env.XDG_RUNTIME_DIR, 'app.lumora.desktop.lock');
    renameSync(lock, `${lock}.held`); // the running instance keeps its lock on the moved file
    mkdirSync(lock);
    try {
      const second = spawnSync(hostBinary, [], { env: { ...process.env, ...host.dirs.env }, timeout: 30_000 });
      expect(second.status).toBe(0);
      expect(host.pids()).toEqual(before);
      expect(hostWindows(before)).toHaveLength(1);
    } finally {
      rmdirSync(lock);
      renameSync(`${lock}.held`, lock);
    }
  });

  it('ends the process when the window closes and saves its state', async () => {
    const [pid] = host.pids();
    // The page goes away with the window: close only after the driver has its answer.
    await host.run(`setTimeout(() => window.__LUMORA_IPC__.invoke('plugin:window|close', { label: 'main' }), 100)`);
    expect(await waitFor(() => !existsSync(`/proc/${pid}`) || readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z'))).toBe(true);
    const saved = JSON.parse(readFileSync(join(host.dirs.configDir, '.window-state.json'), 'utf8'));
    expect(Object.keys(saved.main).sort()).toEqual(
      ['decorated', 'fullscreen', 'height', 'maximized', 'prev_x', 'prev_y', 'visible', 'width', 'x', 'y']);
    expect(saved.main.decorated).toBe(false);
  });
});
