// What a check or an action reports, its status words, the time limit every
// item runs under, and the summary and clipboard text built from the results.

export type CheckState = 'ok' | 'warn' | 'fail' | 'idle' | 'running';

export interface CheckResult {
  state: CheckState;
  text: string;
  ms?: number;
}

export const STATUS_WORDS: Record<CheckState, string> = {
  ok: '就绪',
  warn: '需处理',
  fail: '失败',
  idle: '未检查',
  running: '进行中',
};

export const CHECK_FAILED = '检查失败';
export const CANCELLED_TEXT = '已取消 · 已下载的文件保留';
export const NOT_RUN = '未执行';

export const ok = (text: string, ms?: number): CheckResult => ({ state: 'ok', text, ...(ms === undefined ? {} : { ms }) });
export const warn = (text: string, ms?: number): CheckResult => ({ state: 'warn', text, ...(ms === undefined ? {} : { ms }) });
export const fail = (text: string): CheckResult => ({ state: 'fail', text });
export const running = (text = ''): CheckResult => ({ state: 'running', text });

/** A thrown error as a failed result: its own message, else the generic one. */
export function failure(error: unknown): CheckResult {
  const message = (error as { message?: unknown } | null)?.message;
  return fail(typeof message === 'string' && message.trim() ? message : CHECK_FAILED);
}

export class TimeLimitError extends Error {
  constructor(ms: number) {
    super(`超过 ${Math.round(ms / 1000)} 秒未完成`);
    this.name = 'TimeLimitError';
  }
}

/**
 * Runs `work` with a signal that aborts when `outer` does or when `ms` have
 * passed; the returned promise settles by then even if `work` ignores its
 * signal, so no item can hang the panel.
 */
export function withLimit<T>(work: (signal: AbortSignal) => Promise<T>, ms: number, outer?: AbortSignal): Promise<T> {
  const controller = new AbortController();
  return new Promise<T>((resolve, reject) => {
    const stop = (reason: unknown) => {
      clearTimeout(timer);
      outer?.removeEventListener('abort', onAbort);
      controller.abort(reason);
      reject(reason);
    };
    const onAbort = () => stop(outer?.reason ?? new DOMException('aborted', 'AbortError'));
    const timer = setTimeout(() => stop(new TimeLimitError(ms)), ms);
    if (outer?.aborted) return onAbort();
    outer?.addEventListener('abort', onAbort, { once: true });
    work(controller.signal).then(
      (value) => {
        clearTimeout(timer);
        outer?.removeEventListener('abort', onAbort);
        resolve(value);
      },
      (error: unknown) => stop(error),
    );
  });
}

export interface LabelledResult {
  label: string;
  result: CheckResult | undefined;
}

/** The footer line: checks still running, then actions running, then what needs attention. */
export function summaryText(checks: readonly (CheckResult | undefined)[], actions: readonly (CheckResult | undefined)[]): string {
  const checking = checks.filter((r) => !r || r.state === 'idle' || r.state === 'running').length;
  if (checking > 0) return `${checking} 项正在检查`;
  const acting = actions.filter((r) => r?.state === 'running').length;
  if (acting > 0) return `${acting} 项正在执行`;
  const attention = [...checks, ...actions].filter((r) => r?.state === 'warn' || r?.state === 'fail').length;
  return attention > 0 ? `${attention} 项需要处理` : '全部就绪';
}

/** What "复制结果" puts on the clipboard. */
export function resultsText(items: readonly LabelledResult[], summary: string): string {
  const lines = items.map(({ label, result }) => `${label} · ${STATUS_WORDS[result?.state ?? 'idle']} · ${result?.text || NOT_RUN}`);
  return ['演示自检', ...lines, summary].join('\n');
}

/** Milliseconds since `start`, whole. */
export const elapsed = (start: number) => Math.round(performance.now() - start);
