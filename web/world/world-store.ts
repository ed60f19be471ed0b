// The page's world tasks: the browser's storage, clock and service calls
// wired to the task flow, and the React subscription.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { currentServiceAddress, fetchWorldOperation, fetchWorldRecord, generateWorld, lookupWorldRequest, type WorldGenerateRequest } from '../service';
import { prefetchWorld } from './world-engine-loader';
import { DEFAULT_WORLD_MODEL } from './world-models';
import { linksRefreshDue, readWorldModel, WorldTasks, type StartOptions, type WorkRef, type WorldTask } from './world-tasks';

export const MODEL_KEY = 'nelva-world-model';

function localStore(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/** "req_" and 32 lower-case hex digits. */
export function newRequestId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return `req_${Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')}`;
}

type Loose = Record<string, unknown>;

export const worldTasks = new WorldTasks({
  network: {
    generate: (base, body) => generateWorld<Loose>(body as WorldGenerateRequest, base),
    lookup: (base, requestId, jobId) => lookupWorldRequest<Loose>(requestId, jobId, base),
    operation: (base, operationId, jobId) => fetchWorldOperation<Loose>(operationId, jobId, base),
    world: (base, worldId, jobId, refreshOnly) => fetchWorldRecord<Loose>(worldId, jobId, base, undefined, refreshOnly),
  },
  storage: localStore,
  now: () => Date.now(),
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
  hidden: () => typeof document !== 'undefined' && document.hidden,
  address: currentServiceAddress,
  requestId: newRequestId,
  prefetch: (world) => void prefetchWorld(world),
});

export const startWorld = (work: WorkRef, options: StartOptions) => worldTasks.start(work, options);
export const discardWorldTask = (jobId: string) => worldTasks.discard(jobId);
export const refreshWorld = (task: WorldTask) => worldTasks.refresh(task);
export const withFreshLinks = (task: WorldTask) => worldTasks.withFreshLinks(task);

/** A failed renewal is tried again after this long. */
const RENEW_RETRY_MS = 60_000;

/** Renews the task's file links shortly before they expire, for as long as the caller is shown. */
export function useFreshLinks(task: WorldTask | null): void {
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    const due = task ? linksRefreshDue(task) : undefined;
    if (!task || due === undefined) return;
    const wait = Math.max(due - Date.now(), attempt > 0 ? RENEW_RETRY_MS : 0);
    const timer = setTimeout(() => {
      void refreshWorld(task).then((next) => next === task && setAttempt((n) => n + 1));
    }, wait);
    return () => clearTimeout(timer);
  }, [task?.world, attempt]);
}

/** The work's task, re-rendering on every store change; subscribing starts the poller. */
const subscribe = (listener: () => void) => worldTasks.subscribe(listener);

export function useWorldTask(jobId: string): WorldTask | null {
  const read = () => worldTasks.get(jobId);
  return useSyncExternalStore(subscribe, read, read);
}

export function storedWorldModel(): string {
  return readWorldModel(localStore(), MODEL_KEY, DEFAULT_WORLD_MODEL);
}

export function storeWorldModel(model: string): void {
  try {
    localStore()?.setItem(MODEL_KEY, model);
  } catch {
    // the choice is simply not remembered
  }
}
