// The warm-up and caching actions: wake the service, cache the landing
// scenes, cache the newest world, save every work offline, ask the assistant.
import { askAssistant, currentServiceAddress, isLoopbackHost, warmUp } from '../service';
import { listWorks, loadStoredScene, saveWork } from '../library';
import { prefetchWorld } from '../world';
import { cacheLandingScenes } from './landing-cache';
import { elapsed, ok, warn, type CheckResult } from './result';
import { storedFinishedWorlds } from './worlds';
import { worlds } from './checks';

export type ActionKey = 'gpu' | 'landing' | 'worldCache' | 'offline' | 'assist';

export interface ActionDefinition {
  key: ActionKey;
  label: string;
  limitMs: number;
  /** Checks run again once the action has ended. */
  rechecks?: readonly ('route' | 'worlds' | 'gallery')[];
  run(signal: AbortSignal, report: (text: string) => void): Promise<CheckResult>;
}

const WAKE_SECONDS = 60;
const STORE_POLLS = 5;

function isLoopbackAddress(address: string): boolean {
  try {
    return isLoopbackHost(new URL(address).hostname);
  } catch {
    return false;
  }
}

const secondPassed = (signal: AbortSignal) =>
  new Promise<void>((resolve, reject) => {
    const timer = setTimeout(resolve, 1000);
    signal.addEventListener('abort', () => (clearTimeout(timer), reject(signal.reason)), { once: true });
  });

async function wakeService(signal: AbortSignal, report: (text: string) => void): Promise<CheckResult> {
  const address = currentServiceAddress();
  if (!address || isLoopbackAddress(address)) return warn('当前地址不支持云端唤醒');
  void warmUp(address);
  for (let left = WAKE_SECONDS; left > 0; left--) {
    report(`已发送唤醒请求 · 约 1 分钟 · 剩余 ${left} 秒（接口不确认结果）`);
    await secondPassed(signal);
  }
  return warn('预计等待已结束 · 接口未提供服务就绪状态，需实际确认');
}

async function cacheNewestWorld(signal: AbortSignal): Promise<CheckResult> {
  const newest = storedFinishedWorlds()[0];
  if (!newest) return warn('没有已完成的世界');
  await prefetchWorld(newest.world);
  // The engine stores a fetched file in the cache without waiting for it.
  let result = await worlds();
  for (let i = 0; i < STORE_POLLS && result.text.endsWith('首次进入未就绪'); i++) {
    await secondPassed(signal);
    result = await worlds();
  }
  return result;
}

const hasOfflineScene = async (work: Parameters<typeof loadStoredScene>[0]) => {
  const scene = await loadStoredScene(work, false);
  return !!(scene.viewer || scene.ply || scene.mobile);
};

async function saveOffline(signal: AbortSignal, report: (text: string) => void): Promise<CheckResult> {
  const works = await listWorks();
  const missing = [];
  for (const work of works) if (!(await hasOfflineScene(work))) missing.push(work);
  let done = 0;
  let failures = 0;
  for (const work of missing) {
    report(`${done} / ${missing.length} · 正在保存`);
    signal.throwIfAborted();
    const saved = await saveWork(work, { quality: 'full' });
    if (saved.cacheState !== 'local' || !(await hasOfflineScene(saved))) failures += 1;
    done += 1;
  }
  const counts = `${done} / ${missing.length}`;
  return failures === 0 ? ok(`${counts} · 离线保存完成`) : warn(`${counts} · ${failures} 件未完整保存`);
}

async function askHello(signal: AbortSignal): Promise<CheckResult> {
  const start = performance.now();
  const answer = await askAssistant({ messages: [{ role: 'user', content: '你好' }], context: { page: '演示自检' } }, currentServiceAddress(), signal);
  const ms = elapsed(start);
  const reply = typeof answer?.reply === 'string' ? answer.reply.trim() : '';
  return reply ? ok(`${ms} ms · ${reply}`, ms) : warn(`${ms} ms · 未返回回复`, ms);
}

export const ACTIONS: readonly ActionDefinition[] = [
  { key: 'gpu', label: '唤醒重建服务', limitMs: (WAKE_SECONDS + 15) * 1000, run: wakeService },
  { key: 'landing', label: '缓存展示页场景', limitMs: 20 * 60_000, run: cacheLandingScenes },
  { key: 'worldCache', label: '缓存最近的世界', limitMs: 10 * 60_000, rechecks: ['route', 'worlds'], run: cacheNewestWorld },
  { key: 'offline', label: '离线保存作品', limitMs: 30 * 60_000, rechecks: ['gallery'], run: saveOffline },
  { key: 'assist', label: '测试ziv', limitMs: 100_000, run: askHello },
];
