// The page frame's window controls in the real host: title-bar buttons, a
// press on the bar, F11 and Escape. Presses and keys are dispatched in the
// page; every command they send goes to the real host and its window.
import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostSession, hostWindows, sleep, waitFor } from './harness';

type Sent = { name: string; ok: boolean };

let host: HostSession;

beforeAll(async () => {
  host = await HostSession.start();
  // Record what the page sends through the bridge, then enter the workspace.
  await host.run(`
    const ipc = window.__LUMORA_IPC__;
    const original = ipc.invoke.bind(ipc);
    window.__sent = [];
    ipc.invoke = (name, payload, options) => {
      const entry = { name, ok: false };
      if (!name.startsWith('plugin:window|is_')) window.__sent.push(entry);
      return original(name, payload, options).then((v) => { entry.ok = true; return v; });
    };
    [...document.querySelectorAll('button')].find((b) => b.textContent === '直接进入').click();`);
  await waitFor(() => host.run<boolean>('return !!document.querySelector(".showcase-workspace:not([inert])")'));
});

afterAll(async () => {
  await host?.close();
});

const sent = () => host.run<Sent[]>('return window.__sent.splice(0)');
const click = (label: string) => host.run(`document.querySelector('[aria-label="${label}"]').click()`);
const isWindow = async (state: 'maximized' | 'fullscreen') => {
  const answer = await host.invoke(`plugin:window|is_${state}`, { label: 'main' });
  return answer.ok && answer.value === true;
};
const pressBar = (detail: number) =>
  host.run(`document.querySelector('.nav').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, detail: ${detail} }))`);
const key = (name: string) => host.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: '${name}', cancelable: true }))`);

describe('frame window controls in the desktop host', () => {
  it('maximize and restore reach the window', async () => {
    expect(await host.run('return !!document.querySelector(\'[aria-label="最大化"]\')')).toBe(true);
    await click('最大化');
    expect(await waitFor(() => isWindow('maximized'))).toBe(true);
    expect(await waitFor(() => host.run<boolean>('return !!document.querySelector(\'[aria-label="还原"]\')'))).toBe(true);
    await click('还原');
    expect(await waitFor(async () => !(await isWindow('maximized')))).toBe(true);
    expect(await sent()).toEqual([
      { name: 'plugin:window|toggle_maximize', ok: true },
      { name: 'plugin:window|toggle_maximize', ok: true },
    ]);
  });

  it('a press on the bar starts a drag and a double press maximizes', async () => {
    await pressBar(1);
    await waitFor(async () => (await host.run<Sent[]>('return window.__sent')).every((s) => s.ok));
    await pressBar(2);
    expect(await waitFor(() => isWindow('maximized'))).toBe(true);
    await pressBar(2);
    expect(await waitFor(async () => !(await isWindow('maximized')))).toBe(true);
    await host.run(`document.querySelector('.nav-tabs button').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1 }))`);
    expect((await sent()).map((s) => [s.name, s.ok])).toEqual([
      ['plugin:window|start_dragging', true],
      ['plugin:window|toggle_maximize', true],
      ['plugin:window|toggle_maximize', true],
    ]);
  });

  it('F11 twice quickly enters full screen once; Escape leaves it', async () => {
    await key('F11');
    await key('F11');
    expect(await waitFor(() => isWindow('fullscreen'))).toBe(true);
    await sleep(1500);
    expect(await isWindow('fullscreen')).toBe(true);
    expect((await sent()).filter((s) => s.name === 'set_fullscreen')).toEqual([{ name: 'set_fullscreen', ok: true }]);
    expect(await waitFor(() => host.run<boolean>('return !!document.querySelector(\'[aria-label="退出全屏"][aria-pressed="true"]\')'))).toBe(true);
    await key('Escape');
    expect(await waitFor(async () => !(await isWindow('fullscreen')))).toBe(true);
    expect((await sent()).filter((s) => s.name === 'set_fullscreen')).toEqual([{ name: 'set_fullscreen', ok: true }]);
  });

  it('minimize hides the window and close ends the host', async () => {
    const [window] = hostWindows(host.pids());
    await click('最小化');
    const hidden = () => execFileSync('xprop', ['-id', window, '_NET_WM_STATE'], { encoding: 'utf8' }).includes('HIDDEN');
    expect(await waitFor(hidden)).toBe(true);
    await click('关闭').catch(() => undefined);
    expect(await waitFor(() => host.pids().length === 0)).toBe(true);
  });
});
