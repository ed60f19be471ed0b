// "演示自检": a full-window dialog that checks the machine and the services
// read-only and offers warm-up and caching actions before a demonstration.
import { useEffect, useId, useRef, useState } from 'react';
import { ACTIONS, type ActionKey } from './actions';
import { CHECKS } from './checks';
import { resultsText, STATUS_WORDS, summaryText, type CheckResult } from './result';
import { useDiagnostics } from './use-diagnostics';
import { useDialogFocus } from './use-dialog-focus';
import '../ui/pill-button.css';
import './diagnostics.css';

export interface DemoCheckProps {
  onClose(): void;
}

function ResultLine({ result, empty }: { result: CheckResult | undefined; empty: string }) {
  const state = result?.state ?? 'idle';
  return (
    <p className="demo-check-result" data-state={state}>
      <span className="demo-check-dot" aria-hidden="true" />
      {result ? (
        <>
          <span className="demo-check-word">{STATUS_WORDS[state]} · </span>
          <span className="demo-check-text">{result.text}</span>
        </>
      ) : (
        <span className="demo-check-text">{empty}</span>
      )}
    </p>
  );
}

type CopyState = 'idle' | 'done' | 'failed';
const COPY_LABELS: Record<CopyState, string> = { idle: '复制结果', done: '已复制', failed: '复制失败，请检查权限' };

export function DemoCheck({ onClose }: DemoCheckProps) {
  const { checks, actions, runAction, cancelAction } = useDiagnostics();
  const [copy, setCopy] = useState<CopyState>('idle');
  const dialog = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialogFocus(dialog, onClose);

  const checkResults = CHECKS.map((c) => checks[c.key]);
  const actionResults = ACTIONS.map((a) => actions[a.key]);
  const summary = summaryText(checkResults, actionResults);

  const copyResults = async () => {
    const items = [...CHECKS.map((c) => ({ label: c.label, result: checks[c.key] })), ...ACTIONS.map((a) => ({ label: a.label, result: actions[a.key] }))];
    try {
      await navigator.clipboard.writeText(resultsText(items, summary));
      setCopy('done');
    } catch {
      setCopy('failed');
    }
  };
  useEffect(() => setCopy('idle'), [summary]);

  const busy = (key: ActionKey) => actions[key]?.state === 'running';

  return (
    <div className="demo-check-overlay">
      <div className="demo-check" role="dialog" aria-modal="true" aria-labelledby={titleId} ref={dialog} tabIndex={-1}>
        <header className="demo-check-head">
          <div>
            <p className="demo-check-eyebrow">LUMORA · 演示准备</p>
            <h2 id={titleId}>演示自检</h2>
            <p className="demo-check-sub">检查设备与资源，按需预热和离线保存。</p>
          </div>
          <button type="button" className="pill-button pill-button-quiet" onClick={onClose}>
            关闭
          </button>
        </header>
        <div className="demo-check-body">
          <section className="demo-check-section" aria-label="运行环境">
            <h3>
              运行环境<span>只读检查</span>
            </h3>
            <ul aria-live="polite">
              {CHECKS.map((check) => (
                <li key={check.key} className="demo-check-row" data-key={check.key}>
                  <span className="demo-check-label">{check.label}</span>
                  <ResultLine result={checks[check.key]} empty={STATUS_WORDS.idle} />
                </li>
              ))}
            </ul>
          </section>
          <section className="demo-check-section" aria-label="预热与缓存">
            <h3>
              预热与缓存<span>点击后执行</span>
            </h3>
            <ul aria-live="polite">
              {ACTIONS.map((action) => (
                <li key={action.key} className="demo-check-row" data-key={action.key}>
                  <span className="demo-check-actions">
                    <button type="button" className="pill-button pill-button-quiet" disabled={busy(action.key)} onClick={() => runAction(action.key)}>
                      {action.label}
                    </button>
                    {action.key === 'landing' && busy('landing') && (
                      <button type="button" className="pill-button demo-check-cancel" onClick={() => cancelAction('landing')}>
                        取消下载
                      </button>
                    )}
                  </span>
                  <ResultLine result={actions[action.key]} empty="尚未执行" />
                </li>
              ))}
            </ul>
          </section>
        </div>
        <footer className="demo-check-foot">
          <p role="status" className="demo-check-summary">
            {summary}
          </p>
          <button type="button" className="pill-button pill-button-quiet" onClick={() => void copyResults()}>
            {COPY_LABELS[copy]}
          </button>
        </footer>
      </div>
    </div>
  );
}
