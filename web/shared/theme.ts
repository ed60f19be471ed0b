// Colour theme: stored per browser, written to the document element and the
// browser's theme-color entries.
import { useSyncExternalStore } from 'react';

export type Theme = 'light' | 'dark';
export const THEME_KEY = 'nelva-theme-v2';

/** The stored theme; anything other than "light" or "dark" is ignored. */
export function storedTheme(): Theme {
  try {
    const value = localStorage.getItem(THEME_KEY);
    return value === 'dark' || value === 'light' ? value : 'light';
  } catch {
    return 'light';
  }
}

let theme: Theme = typeof window === 'undefined' ? 'light' : storedTheme();
const listeners = new Set<() => void>();

export function currentTheme(): Theme {
  return theme;
}

/** Writes the theme to the document, storage and every theme-color entry. */
export function applyTheme(next: Theme): void {
  document.documentElement.setAttribute('data-theme', next);
  try {
    localStorage.setItem(THEME_KEY, next);
  } catch {
    // storage unavailable: the theme lasts for this visit
  }
  for (const meta of document.querySelectorAll<HTMLMetaElement>('meta[name="theme-color"]')) {
    meta.content = next === 'dark' ? '#000000' : '#ffffff';
    meta.removeAttribute('media');
  }
}

export function setTheme(next: Theme): void {
  if (next === theme) return;
  theme = next;
  listeners.forEach((l) => l());
}

export function toggleTheme(): void {
  setTheme(theme === 'dark' ? 'light' : 'dark');
}

export function useTheme(): Theme {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    currentTheme,
    currentTheme,
  );
}
