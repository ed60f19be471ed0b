// What the mascot remembers: its place and collapse across visits (local
// storage), the chat and the once-per-session notices for this browser
// session. Stored JSON is merged over the defaults; unreadable values and
// failing storage give the defaults, and write failures are ignored.
import { DEFAULT_POSITION, type Position } from './geometry';
import type { ChatEntry } from './chat';

export const PLACE_KEY = 'nelva-companion-v1';
export const CHAT_KEY = 'nelva-companion-chat-v1';
export const SESSION_KEY = 'nelva-companion-session-v1';
export const LOOK_KEY = 'nelva-companion-look-v1';
export const KEPT_ENTRIES = 30;

export interface Place extends Position {
  collapsed: boolean;
}

export interface SessionFlags {
  working: boolean;
  greeted: boolean;
}

type StoreName = 'localStorage' | 'sessionStorage';

function storage(name: StoreName): Storage | null {
  try {
    return globalThis[name] ?? null;
  } catch {
    return null;
  }
}

function readRecord<T extends object>(name: StoreName, key: string, defaults: T): T {
  try {
    const value: unknown = JSON.parse(storage(name)?.getItem(key) ?? 'null');
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return { ...defaults };
    const merged = { ...defaults };
    for (const field of Object.keys(defaults) as Array<keyof T>) {
      const stored = (value as T)[field];
      if (typeof stored === typeof defaults[field] && (typeof stored !== 'number' || Number.isFinite(stored))) merged[field] = stored;
    }
    return merged;
  } catch {
    return { ...defaults };
  }
}

function write(name: StoreName, key: string, value: string | null): void {
  try {
    if (value === null) storage(name)?.removeItem(key);
    else storage(name)?.setItem(key, value);
  } catch {
    // nothing is kept
  }
}

/** Phones and data-saving connections start with the chip. */
export function defaultPlace(compact: boolean, savesData: boolean): Place {
  return { ...DEFAULT_POSITION, collapsed: compact || savesData };
}

export const readPlace = (defaults: Place) => readRecord('localStorage', PLACE_KEY, defaults);
export const writePlace = (place: Place) => write('localStorage', PLACE_KEY, JSON.stringify(place));

export function readChat(): ChatEntry[] {
  const { items } = readRecord<{ items: unknown[] }>('sessionStorage', CHAT_KEY, { items: [] });
  return items.filter(
    (item): item is ChatEntry =>
      typeof item === 'object' && item !== null && typeof (item as ChatEntry).content === 'string' && ((item as ChatEntry).role === 'user' || (item as ChatEntry).role === 'assistant'),
  );
}

export const writeChat = (items: ChatEntry[]) => write('sessionStorage', CHAT_KEY, JSON.stringify({ items: items.slice(-KEPT_ENTRIES) }));

export const readSessionFlags = () => readRecord<SessionFlags>('sessionStorage', SESSION_KEY, { working: false, greeted: false });

export function setSessionFlag(flag: keyof SessionFlags): void {
  write('sessionStorage', SESSION_KEY, JSON.stringify({ ...readSessionFlags(), [flag]: true }));
}

export function isAutoLook(): boolean {
  try {
    return storage('sessionStorage')?.getItem(LOOK_KEY) === '1';
  } catch {
    return false;
  }
}

export const setAutoLook = (on: boolean) => write('sessionStorage', LOOK_KEY, on ? '1' : null);
