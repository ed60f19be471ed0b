import { afterEach, describe, expect, it, vi } from 'vitest';
import { localEngineInstall, parseInstallStatus, startLocalEngine } from '../shared/desktop-bridge';
import { getPageState, setPage } from '../shared/page-store';
import { storedTheme } from '../shared/theme';
import { startWarmup } from './warmup';
import { stepValue } from '../ui/use-liquid-indicator';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('stored theme', () => {
  it.each([
    ['dark', 'dark'],
    ['light', 'light'],
    ['Dark', 'light'],
    ['sepia', 'light'],
    [null, 'light'],
  ])('stored %j reads as %s', (stored, theme) => {
    vi.stubGlobal('localStorage', { getItem: () => stored });
    expect(storedTheme()).toBe(theme);
  });

  it('unreadable storage leaves the page light', () => {
    vi.stubGlobal('localStorage', { getItem: () => { throw new Error('denied'); } });
    expect(storedTheme()).toBe('light');
  });
});

describe('page switching', () => {
  it('raises the route counter only for another page', () => {
    vi.stubGlobal('window', { scrollTo: vi.fn() });
    const before = getPageState().route;
    setPage('create');
    setPage('create');
    setPage('home');
    expect(getPageState().route).toBe(before + 2);
    expect(window.scrollTo).toHaveBeenCalledTimes(2);
  });
});

describe('desktop bridge', () => {
  it.each([
    ['\uFEFF{"phase":"copying","percent":40}', { phase: 'copying', percent: 40 }],
    ['{"phase":"done"}', { phase: 'done' }],
    ['{broken', null],
    ['', null],
    [null, null],
  ])('install status %j parses to %j', (text, status) => {
    expect(parseInstallStatus(text)).toEqual(status);
  });

  it('engine commands fail with their own texts outside the desktop client', async () => {
    vi.stubGlobal('window', {});
    await expect(startLocalEngine()).rejects.toThrow('只有 Windows 客户端可以使用本机显卡');
    await expect(localEngineInstall('status')).rejects.toThrow('只有 Windows 客户端可以安装本机引擎');
  });

  it('install answers carry the parsed status', async () => {
    const invoke = vi.fn(async () => ({ running: true, status: '\uFEFF{"phase":"pip"}' }));
    vi.stubGlobal('window', { __LUMORA_DESKTOP__: { version: '1.9.13' }, __LUMORA_IPC__: { invoke } });
    expect(await localEngineInstall('start')).toEqual({ running: true, status: { phase: 'pip' } });
    expect(invoke).toHaveBeenCalledWith('local_engine_install', { action: 'start' }, undefined);
  });
});

describe('arrow-key stepping', () => {
  const items = [{ value: 'a' }, { value: 'b', disabled: true }, { value: 'c' }];
  it.each([
    ['a', 1, 'c'],
    ['c', 1, 'a'],
    ['a', -1, 'c'],
    ['c', -1, 'a'],
  ] as const)('from %s by %s → %s, skipping disabled items', (from, direction, to) => {
    expect(stepValue(items, from, direction)).toBe(to);
  });

  it('a single enabled item goes nowhere', () => {
    expect(stepValue([{ value: 'a' }, { value: 'b', disabled: true }], 'a', 1)).toBeUndefined();
  });
});

describe('staged warm-up', () => {
  it('warms after 700 ms and idle, polls the engine 1200 ms later, preloads 2500 ms after warm', () => {
    vi.useFakeTimers();
    const calls: [string, number][] = [];
    const at = (name: string) => () => calls.push([name, Date.now()]);
    const start = Date.now();
    startWarmup({ warm: at('warm'), startEnginePolling: at('engine'), preloadViews: at('preload') });
    vi.advanceTimersByTime(10_000);
    expect(calls.map(([name, t]) => [name, t - start])).toEqual([
      ['warm', 701],
      ['engine', 1901],
      ['preload', 3202],
    ]);
  });

  it('cancelling stops the stages not yet begun', () => {
    vi.useFakeTimers();
    const warm = vi.fn();
    const cancel = startWarmup({ warm, startEnginePolling: vi.fn(), preloadViews: vi.fn() });
    vi.advanceTimersByTime(500);
    cancel();
    vi.advanceTimersByTime(10_000);
    expect(warm).not.toHaveBeenCalled();
  });
});
