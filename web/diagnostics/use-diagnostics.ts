// The panel's results: the checks run on opening ("worlds" after the others),
// actions on demand, each under its time limit. Closing aborts what runs and
// drops every late result.
import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { ACTIONS, type ActionDefinition, type ActionKey } from './actions';
import { CHECKS, type CheckDefinition, type CheckKey } from './checks';
import { CANCELLED_TEXT, failure, running, warn, withLimit, type CheckResult } from './result';

export type Results<K extends string> = Partial<Record<K, CheckResult>>;

export interface Diagnostics {
  checks: Results<CheckKey>;
  actions: Results<ActionKey>;
  runAction(key: ActionKey): void;
  cancelAction(key: ActionKey): void;
}

const checkByKey = (key: CheckKey) => CHECKS.find((c) => c.key === key) as CheckDefinition;
const actionByKey = (key: ActionKey) => ACTIONS.find((a) => a.key === key) as ActionDefinition;

export function useDiagnostics(): Diagnostics {
  const [checks, setChecks] = useState<Results<CheckKey>>({});
  const [actions, setActions] = useState<Results<ActionKey>>({});
  const panel = useRef<AbortController | null>(null);
  const runs = useRef(new Map<string, number>());
  const cancels = useRef(new Map<ActionKey, AbortController>());

  /** Runs one item; only its latest run, while the panel is open, may write a result. */
  const track = useCallback(
    async <K extends string>(
      key: K,
      set: (update: (r: Results<K>) => Results<K>) => void,
      work: (signal: AbortSignal) => Promise<CheckResult>,
      limitMs: number,
      signal: AbortSignal,
      onAbort?: () => CheckResult,
    ) => {
      const run = (runs.current.get(key) ?? 0) + 1;
      runs.current.set(key, run);
      const current = () => runs.current.get(key) === run && !panel.current?.signal.aborted;
      const write = (result: CheckResult) => current() && set((r) => ({ ...r, [key]: result }));
      write(running());
      let result: CheckResult;
      try {
        result = await withLimit(work, limitMs, signal);
      } catch (error) {
        result = signal.aborted && onAbort ? onAbort() : failure(error);
      }
      write(result);
    },
    [],
  );

  const runCheck = useCallback(
    (key: CheckKey) => {
      const check = checkByKey(key);
      const signal = panel.current?.signal ?? AbortSignal.abort();
      return track(key, setChecks, (s) => check.run(s), check.limitMs, signal);
    },
    [track],
  );

  // Opened during the commit, so a click on a button that has just appeared
  // already finds the panel open.
  useLayoutEffect(() => {
    const controller = new AbortController();
    panel.current = controller;
    const first = CHECKS.filter((c) => c.key !== 'worlds').map((c) => runCheck(c.key));
    void Promise.all(first).then(() => runCheck('worlds'));
    return () => {
      controller.abort();
      for (const cancel of cancels.current.values()) cancel.abort();
      cancels.current.clear();
    };
  }, [runCheck]);

  const runAction = useCallback(
    (key: ActionKey) => {
      const open = panel.current;
      if (!open || open.signal.aborted || cancels.current.has(key)) return;
      const action = actionByKey(key);
      const cancel = new AbortController();
      cancels.current.set(key, cancel);
      const signal = AbortSignal.any([open.signal, cancel.signal]);
      const report = (text: string) => !signal.aborted && setActions((r) => ({ ...r, [key]: running(text) }));
      void track(key, setActions, (s) => action.run(s, report), action.limitMs, signal, () => warn(CANCELLED_TEXT)).then(() => {
        if (cancels.current.get(key) === cancel) cancels.current.delete(key);
        if (!open.signal.aborted) for (const check of action.rechecks ?? []) void runCheck(check);
      });
    },
    [track, runCheck],
  );

  const cancelAction = useCallback((key: ActionKey) => cancels.current.get(key)?.abort(), []);

  return { checks, actions, runAction, cancelAction };
}
