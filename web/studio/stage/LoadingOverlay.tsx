import { overlayTexts, type LoadView } from './overlay-texts';

interface Props {
  posterUrl?: string;
  view: LoadView;
  onRestart(): void;
}

export function LoadingOverlay({ posterUrl, view, onRestart }: Props) {
  const t = overlayTexts(view);
  const percent = t.fraction === null ? undefined : Math.round(t.fraction * 100);
  return (
    <div className="studio-loading">
      {posterUrl && <img className="studio-poster" src={posterUrl} alt="原图预览，三维场景正在载入" />}
      <div className="studio-status" role="status">
        <p className="studio-stage-name">{t.stage}</p>
        <p className="studio-note">{t.note}</p>
        <div
          className="studio-bar"
          role="progressbar"
          aria-label="场景加载"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
          data-indeterminate={percent === undefined || undefined}
        >
          <span style={percent === undefined ? undefined : { width: `${percent}%` }} />
        </div>
        <p className="studio-note studio-note-quiet">{t.detail}</p>
        {view.stalled && view.phase === 'download' && (
          <button type="button" onClick={onRestart}>
            从头重新下载
          </button>
        )}
      </div>
    </div>
  );
}
