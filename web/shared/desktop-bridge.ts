// The page's way into the desktop host. The host defines, before any page
// script runs, `window.__LUMORA_DESKTOP__` (its marker) and
// `window.__LUMORA_IPC__.invoke(name, payload, { headers })`, which resolves
// with the command's JSON result or rejects with its plain text.

import { settleAfterResize, showVeil } from './fullscreen-veil';

export type CommandPayload = Record<string, unknown> | ArrayBuffer | Uint8Array;

export interface InvokeOptions {
  headers?: Record<string, string>;
}

interface HostIpc {
  invoke(name: string, payload?: CommandPayload, options?: InvokeOptions): Promise<unknown>;
}

declare global {
  interface Window {
    __LUMORA_DESKTOP__?: { version: string };
    __LUMORA_IPC__?: HostIpc;
  }
}

export function isDesktopClient(): boolean {
  return typeof window !== 'undefined' && !!window.__LUMORA_DESKTOP__ && !!window.__LUMORA_IPC__;
}

/** Calls a host command; rejects with an Error whose message is the host's text. */
export async function invoke<T = unknown>(
  name: string,
  payload?: CommandPayload,
  options?: InvokeOptions,
): Promise<T> {
  const ipc = window.__LUMORA_IPC__;
  if (!ipc) throw new Error('not in the desktop client');
  try {
    return (await ipc.invoke(name, payload, options)) as T;
  } catch (e) {
    throw new Error(typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));
  }
}

// ---- window operations ----

export type WindowCommand = 'is_fullscreen' | 'is_maximized' | 'minimize' | 'toggle_maximize' | 'close' | 'start_dragging';

/** A window operation on the main window; resolves undefined outside the desktop client. */
export async function windowCommand<T = unknown>(name: WindowCommand): Promise<T | undefined> {
  if (!isDesktopClient()) return undefined;
  return invoke<T>(`plugin:window|${name}`, { label: 'main' });
}

const NO_DRAG =
  'button, a, input, select, textarea, label, [role="button"], [role="radio"], [role="tab"], [data-no-drag]';

/** Mouse-down on a drag area: a press moves the window, a double press maximizes. */
export function startWindowDrag(event: Pick<MouseEvent, 'button' | 'detail' | 'target' | 'preventDefault'>): void {
  if (!isDesktopClient() || event.button !== 0) return;
  if (event.target instanceof Element && event.target.closest(NO_DRAG)) return;
  event.preventDefault();
  windowCommand(event.detail >= 2 ? 'toggle_maximize' : 'start_dragging').catch(() => undefined);
}

// ---- local engine ----

export async function startLocalEngine<T = { url: string }>(): Promise<T> {
  if (!isDesktopClient()) throw new Error('只有 Windows 客户端可以使用本机显卡');
  return invoke<T>('local_engine_start');
}

export type InstallAction = 'status' | 'start' | 'cancel';

/** The installer's status text as JSON (a leading byte-order mark is dropped); null when absent or broken. */
export function parseInstallStatus(text: unknown): unknown {
  if (typeof text !== 'string' || !text.trim()) return null;
  try {
    return JSON.parse(text.replace(/^\uFEFF/, ''));
  } catch {
    return null;
  }
}

export async function localEngineInstall<S = unknown>(action: InstallAction): Promise<{ running: boolean; status: S | null }> {
  if (!isDesktopClient()) throw new Error('只有 Windows 客户端可以安装本机引擎');
  const answer = await invoke<{ running?: unknown; status?: unknown } | null>('local_engine_install', { action });
  return { running: !!answer?.running, status: parseInstallStatus(answer?.status) as S | null };
}

// ---- full screen ----

let fullscreenToggling = false;

function browserFullscreenAvailable(): boolean {
  try {
    return !!document.fullscreenEnabled && typeof document.documentElement.requestFullscreen === 'function';
  } catch {
    return false;
  }
}

export function fullscreenAvailable(): boolean {
  return isDesktopClient() || browserFullscreenAvailable();
}

async function isFullscreenNow(desktop: boolean): Promise<boolean> {
  if (!desktop) return !!document.fullscreenElement;
  try {
    return (await windowCommand<boolean>('is_fullscreen')) === true;
  } catch {
    return false;
  }
}

async function switchFullscreen(desktop: boolean, on: boolean, current: boolean): Promise<boolean> {
  try {
    if (desktop) return (await invoke<boolean>('set_fullscreen', { on })) === true;
    if (on) await document.documentElement.requestFullscreen({ navigationUI: 'hide' });
    else await document.exitFullscreen();
    return on;
  } catch {
    return desktop ? current : !!document.fullscreenElement;
  }
}

/**
 * Enters or leaves full screen (toggles without an argument) behind a short
 * veil; returns the resulting state. A call while a switch runs returns the
 * current state at once.
 */
export async function toggleFullscreen(on?: boolean): Promise<boolean> {
  const desktop = isDesktopClient();
  if (!desktop && !browserFullscreenAvailable()) return false;
  const current = await isFullscreenNow(desktop);
  const target = on ?? !current;
  if (target === current || fullscreenToggling) return current;
  fullscreenToggling = true;
  try {
    const veil = await showVeil();
    const result = await switchFullscreen(desktop, target, current);
    await settleAfterResize();
    await veil?.hide();
    return result;
  } finally {
    fullscreenToggling = false;
  }
}
