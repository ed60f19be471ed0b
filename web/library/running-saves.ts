// The saves running in this page, one per work at most.
import { abortError } from './gallery-db';

export interface RunningSave {
  controller: AbortController;
  done: Promise<void>;
  finish: () => void;
}

const running = new Map<string, RunningSave>();
const deletions = new Map<string, number>();

/** Counts deletions of a work, so a save that began before one can tell. */
export function deletionCount(id: string): number {
  return deletions.get(id) ?? 0;
}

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

/** Stops the running save of a work being deleted, and any save about to start. */
export function cancelSave(id: string): void {
  deletions.set(id, deletionCount(id) + 1);
  running.get(id)?.controller.abort(abortError('作品已删除'));
}
