// The page frame's window controls in the real host: title-bar buttons, a
// press on the bar, F11 and Escape. Presses and keys are dispatched in the
// page (the host's bridge is sealed, so the tests watch the window itself).
import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clickButtonScript, HostSession, hostWindows, waitFor } from './harness';

let host: HostSession;

beforeAll(async () => {
  host = await HostSession.start();
  const entered = await waitFor(() =>
    host.run<boolean>(`
      ${clickButtonScript('直接进入')};
      return !!document.querySelector('.showcase-workspace:not([inert])');`),
  );
  if (!entered) throw new Error('the workspace did not open');
});

afterAll(async () => {
  await host?.close();
});

const click = (label: string) => host.run(`document.querySelector('[aria-label="${label}"]').click()`);
const isWindow = async (state: 'maximized' | 'fullscreen') => {
  const answer = await host.invoke(`plugin:window|is_${state}`, { label: 'main' });
  return answer.ok && answer.value === true;
};
/** Presses on an element; true when the frame took the press for the window. */
const press = (selector: string, detail = 1) =>
  host.run<boolean>(
    `return !document.querySelector('${selector}').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, detail: ${detail} }))`,
  );
const key = (name: string) => host.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: '${name}', cancelable: true }))`);

describe('frame window controls in the desktop host', () => {
  it('maximize and restore reach the window', async () => {
    expect(await host.run('return !!document.querySelector(\'[aria-label="最大化"]\')')).toBe(true);
    await click('最大化');
    expect(await waitFor(() => isWindow('maximized'))).toBe(true);
    expect(await waitFor(() => host.run<boolean>('return !!document.querySelector(\'[aria-label="还原"]\')'))).toBe(true);
    await click('还原');
    expect(await waitFor(async () => !(await isWindow('maximized')))).toBe(true);
  });

  it('a press on the bar starts a drag and a double press maximizes', async () => {
    expect(await press('.nav')).toBe(true);
    expect(await press('.nav-tabs button')).toBe(false);
    expect(await press('.nav', 2)).toBe(true);
    expect(await waitFor(() => isWindow('maximized'))).toBe(true);
    expect(await press('.nav', 2)).toBe(true);
    expect(await waitFor(async () => !(await isWindow('maximized')))).toBe(true);
  });

  it('F11 twice quickly enters full screen once; Escape leaves it', async () => {
    // Both presses in one task: the second always comes while the first switch runs.
    await host.run(`for (let i = 0; i < 2; i++) window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F11', cancelable: true }))`);
    expect(await waitFor(() => isWindow('fullscreen'))).toBe(true);
    // The switch is over once the button says so and its veil is gone; a second switch would show a veil of its own.
    expect(await waitFor(() => host.run<boolean>(`return !!document.querySelector('[aria-label="退出全屏"][aria-pressed="true"]') && !document.querySelector('.fullscreen-veil')`))).toBe(true);
    expect(await isWindow('fullscreen')).toBe(true);
    await key('Escape');
    expect(await waitFor(async () => !(await isWindow('fullscreen')))).toBe(true);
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
