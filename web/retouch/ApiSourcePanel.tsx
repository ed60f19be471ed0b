// Where edits are made: the service's own editor or a key the user types in,
// which stays in this page's memory only.
import { missingKey, resetApiSource, setApiSource, useApiSource } from './api-source';
import { API_PANEL } from './texts';

export function ApiSourcePanel({ disabled }: { disabled: boolean }) {
  const source = useApiSource();
  const custom = source.mode === 'custom';
  const status = !custom ? API_PANEL.siteStatus : missingKey(source) ? API_PANEL.missingStatus : API_PANEL.customStatus;
  return (
    <section className="retouch-card retouch-api" aria-label={API_PANEL.name}>
      <details>
        <summary>
          <span className="retouch-api-mark" aria-hidden="true">✦</span>
          <span className="retouch-api-title">{API_PANEL.title}</span>
          <span className="retouch-api-status">{status}</span>
          <span className="retouch-badge">{custom ? API_PANEL.customBadge : API_PANEL.siteBadge}</span>
        </summary>
        <fieldset className="retouch-api-body" disabled={disabled}>
          <legend>{API_PANEL.legend}</legend>
          <div className="retouch-api-modes">
            {(['site', 'custom'] as const).map((mode) => (
              <label key={mode}>
                <input type="radio" name="retouch-api-source" checked={source.mode === mode} onChange={() => setApiSource({ mode })} />
                {mode === 'site' ? API_PANEL.site : API_PANEL.custom}
              </label>
            ))}
          </div>
          {custom && (
            <div className="retouch-api-fields">
              <label>
                <span>{API_PANEL.keyLabel}</span>
                <input
                  type="password"
                  autoComplete="new-password"
                  data-lpignore="true"
                  spellCheck={false}
                  placeholder={API_PANEL.keyPlaceholder}
                  value={source.apiKey}
                  onChange={(e) => setApiSource({ apiKey: e.target.value })}
                />
              </label>
              <label>
                <span>
                  {API_PANEL.modelLabel} <em>{API_PANEL.optional}</em>
                </span>
                <input type="text" autoComplete="off" spellCheck={false} placeholder={API_PANEL.modelPlaceholder} value={source.model} onChange={(e) => setApiSource({ model: e.target.value })} />
              </label>
            </div>
          )}
          <p className="retouch-quiet">{API_PANEL.note}</p>
          {source.apiKey && (
            <button type="button" className="retouch-link" onClick={resetApiSource}>
              {API_PANEL.reset}
            </button>
          )}
        </fieldset>
      </details>
    </section>
  );
}
