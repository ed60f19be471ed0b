// The page's way into the desktop host. The host defines, before any page
// script runs, `window.__LUMORA_DESKTOP__` (its marker) and
// `window.__LUMORA_IPC__.invoke(name, payload, { headers })`, which resolves
// with the command's JSON result or rejects with its plain text.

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
