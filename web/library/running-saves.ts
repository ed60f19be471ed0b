// The saves running in this page, one per work at most.
import { abortError } from './gallery-db';

export interface RunningSave {
  controller: AbortController;
  done: Promise<void>;
  finish: () => void;
}

const running = new Map<string, RunningSave>();

export function isSaveRunning(id: string): boolean {
  return running.has(id);
}

export function runningSave(id: string): RunningSave | undefined {
  return running.get(id);
}

export function registerSave(id: string): RunningSave {
  let finish = () => {};
  const done = new Promise<void>((resolve) => {
    finish = resolve;
  });
  const save = { controller: new AbortController(), done, finish };
  running.set(id, save);
  return save;
}

/** Ends a save's registration, unless a newer save has taken its place. */
export function unregisterSave(id: string, save: RunningSave): void {
  if (running.get(id) === save) running.delete(id);
  save.finish();
}

export function cancelSave(id: string): void {
  running.get(id)?.controller.abort(abortError('作品已删除'));
}
