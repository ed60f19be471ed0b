// Engine supervision against a scripted host (the engine and installer
// commands of the desktop host) and a controllable clock.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { systemClock } from '../clock';
import type { EnginePhase, EngineStatus, InstallRecord } from './engine-status';
import { EngineSupervisor, INSTALL_PAUSED_KEY, type EngineHealth, type InstallAnswer } from './engine-supervisor';

const URL = 'http://127.0.0.1:47821';

interface Script {
  start?: Array<string | null>; // error texts, null = started
  health?: Array<EngineHealth | null>;
  install?: InstallAnswer[];
}

function setup(script: Script) {
  const calls: string[] = [];
  const published: EngineStatus[] = [];
  const next = <T,>(queue: T[] | undefined, fallback: T): T => (queue && queue.length > 1 ? queue.shift()! : queue?.[0] ?? fallback);
  const host = {
    async startLocalEngine() {
      calls.push('start');
      const error = next(script.start, null);
      if (error) throw new Error(error);
      return { url: URL };
    },
    async localEngineInstall(action: 'status' | 'start' | 'cancel') {
      calls.push(`install:${action}`);
      if (action !== 'status') return { running: action === 'start', status: null };
      return next(script.install, { running: false, status: null });
    },
    async checkLocalEngine() {
      calls.push('health');
      return next(script.health, null);
    },
  };
  const supervisor = new EngineSupervisor(host, (s) => published.push(s), systemClock);
  const phases = () => published.map((s) => s.phase).filter((p, i, all) => p !== all[i - 1]);
  return { supervisor, calls, published, phases, last: () => published.at(-1)! };
}

const running = (record: InstallRecord): InstallAnswer => ({ running: true, status: { state: 'running', ...record } });
const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);

beforeEach(() => {
  vi.useFakeTimers({ now: 5_000_000 });
  const stored = new Map<string, string>();
  vi.stubGlobal('localStorage', {
    getItem: (k: string) => stored.get(k) ?? null,
    setItem: (k: string, v: string) => void stored.set(k, v),
    removeItem: (k: string) => void stored.delete(k),
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('engine supervision', () => {
  it('goes starting → loading → ready and then watches every 15 s', async () => {
    const t = setup({ health: [null, { phase: 'loading', device: 'NVIDIA RTX 4070' }, { phase: 'ready', device: 'NVIDIA RTX 4070' }] });
    t.supervisor.start();
    await advance(0);
    expect(t.last()).toMatchObject({ phase: 'starting', url: URL });
    await advance(1_500);
    expect(t.last()).toMatchObject({ phase: 'loading', device: 'NVIDIA RTX 4070' });
    await advance(1_500);
    expect(t.last().phase).toBe('ready');
    const healthChecks = () => t.calls.filter((c) => c === 'health').length;
    const before = healthChecks();
    await advance(14_000);
    expect(healthChecks()).toBe(before);
    await advance(1_000);
    expect(healthChecks()).toBe(before + 1);
    expect(t.calls.filter((c) => c === 'start')).toHaveLength(1);
  });

  it.each<[string, Script, EnginePhase, Partial<EngineStatus>?]>([
    ['no GPU at start', { start: ['NO_GPU: 没有可用的 NVIDIA 显卡'] }, 'off'],
    ['no GPU reported by the engine', { health: [{ phase: 'error', message: 'NO_GPU cuda missing' }] }, 'off'],
    ['another start failure', { start: ['无法启动本机引擎：权限不足'] }, 'error', { message: '无法启动本机引擎：权限不足' }],
    ['an engine error', { health: [{ phase: 'error', device: 'RTX', message: '模型文件损坏' }] }, 'error', { message: '模型文件损坏', device: 'RTX' }],
  ])('%s ends in a final phase', async (_name, script, phase, fields) => {
    const t = setup(script);
    t.supervisor.start();
    await advance(20_000);
    expect(t.last()).toMatchObject({ phase, ...fields });
    expect(t.calls.filter((c) => c === 'health').length).toBeLessThanOrEqual(1);
  });

  it('starts the engine again after more than 45 s of silence', async () => {
    const t = setup({ health: [null] });
    t.supervisor.start();
    await advance(45_000);
    expect(t.calls.filter((c) => c === 'start')).toHaveLength(1);
    await advance(1_500);
    expect(t.calls.filter((c) => c === 'start')).toHaveLength(2);
    expect(t.last().phase).toBe('starting');
  });
});

describe('engine installation', () => {
  const missing = '没有找到本机引擎的运行环境';

  it('installs by itself when missing, then starts the engine', async () => {
    const t = setup({
      start: [missing, null],
      install: [
        { running: false, status: null },
        running({ step: 1, steps: 3, label: '下载 Python' }),
        running({ step: 3, steps: 3, label: '下载模型' }),
        { running: false, status: { state: 'done', step: 3, steps: 3 } },
      ],
      health: [{ phase: 'ready', device: 'RTX' }],
    });
    t.supervisor.start();
    await advance(0);
    expect(t.calls.slice(0, 3)).toEqual(['start', 'install:status', 'install:start']);
    expect(localStorage.getItem(INSTALL_PAUSED_KEY)).toBeNull();
    await advance(1_000);
    expect(t.last()).toMatchObject({ phase: 'installing', install: { step: 1, label: '下载 Python' } });
    await advance(2_000);
    expect(t.last()).toMatchObject({ phase: 'starting', url: '' });
    await advance(300);
    expect(t.last()).toMatchObject({ phase: 'ready', url: URL });
    expect(t.phases()).toEqual(['installing', 'starting', 'ready']);
  });

  it('pausing stores the flag, and the next start shows the paused card', async () => {
    const t = setup({ start: [missing], install: [{ running: false, status: null }, running({ step: 2, steps: 4 })] });
    t.supervisor.start();
    await advance(1_000);
    expect(t.last().phase).toBe('installing');
    await t.supervisor.pause();
    expect(localStorage.getItem(INSTALL_PAUSED_KEY)).toBe('1');
    expect(t.calls).toContain('install:cancel');
    expect(t.last()).toMatchObject({ phase: 'install-paused', install: { step: 2 } });
    await advance(5_000);
    expect(t.last().phase).toBe('install-paused');
    t.supervisor.stop();

    const next = setup({ start: [missing], install: [{ running: false, status: { state: 'running', step: 2, steps: 4 } }] });
    next.supervisor.start();
    await advance(2_000);
    expect(next.last()).toMatchObject({ phase: 'install-paused', install: { step: 2 } });
    expect(next.calls).not.toContain('install:start');

    await next.supervisor.resume();
    expect(localStorage.getItem(INSTALL_PAUSED_KEY)).toBeNull();
    expect(next.last().phase).toBe('installing');
  });

  it.each<[string, InstallAnswer]>([
    ['installing it', { running: false, status: null }],
    ['following the installer already running', running({ step: 1, steps: 2 })],
  ])('after %s, an engine still missing shows the error card instead of installing again', async (_name, first) => {
    const done: InstallAnswer = { running: false, status: { state: 'done', step: 2, steps: 2 } };
    const t = setup({ start: [missing], install: [first, done] });
    t.supervisor.start();
    await advance(60_000);
    expect(t.last()).toMatchObject({ phase: 'install-error', message: `安装已结束，但仍没有找到本机引擎：${missing}` });
    expect(t.calls.filter((c) => c === 'install:start').length).toBeLessThanOrEqual(1);
    expect(t.calls.filter((c) => c === 'start')).toHaveLength(2);

    await t.supervisor.resume();
    expect(t.last().phase).toBe('installing');
    await advance(60_000);
    expect(t.last().phase).toBe('install-error');
    expect(t.calls.filter((c) => c === 'start')).toHaveLength(3);
  });

  it('follows an installer that is already running', async () => {
    const t = setup({ start: [missing], install: [running({ step: 1, steps: 2 })] });
    t.supervisor.start();
    await advance(3_000);
    expect(t.calls).not.toContain('install:start');
    expect(t.last()).toMatchObject({ phase: 'installing', install: { step: 1 } });
  });

  it.each<[string, InstallAnswer, EnginePhase, string]>([
    ['an error mentioning video memory', { running: false, status: { state: 'error', error: '显存不足 6GB' } }, 'off', ''],
    ['another error', { running: false, status: { state: 'error', error: '下载失败' } }, 'install-error', '下载失败'],
    ['an installer that vanished', { running: false, status: { state: 'running', step: 2, steps: 4 } }, 'install-error', '安装中断，请重试。'],
  ])('an installation ending with %s', async (_name, final, phase, message) => {
    const t = setup({ start: [missing], install: [{ running: false, status: null }, running({ step: 1, steps: 4 }), final] });
    t.supervisor.start();
    await advance(5_000);
    expect(t.last()).toMatchObject({ phase, message });
    expect(t.calls.filter((c) => c === 'install:status')).toHaveLength(3);
  });
});
