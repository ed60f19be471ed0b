import type { MoveId } from '../moves';
import { overlayNote } from './texts';

interface Props {
  shots: readonly MoveId[];
  progress: number;
  status: string;
  onCancel(): void;
}

/** Covers the stage while frames are rendered and encoded. */
export function ExportOverlay({ shots, progress, status, onCancel }: Props) {
  return (
    <div className="export-overlay" role="status" aria-live="polite">
      <div className="export-overlay-panel">
        <h3 className="export-overlay-title">导 出 中</h3>
        <p className="export-overlay-percent">{progress}%</p>
        <div className="export-overlay-bar" role="progressbar" aria-label="视频导出" aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress}>
          <span style={{ width: `${progress}%` }} />
        </div>
        <p className="export-overlay-note">
          {overlayNote(shots)}
          {status && (
            <>
              <br />
              {status}
            </>
          )}
        </p>
        <button type="button" className="export-overlay-cancel" onClick={onCancel}>
          取消导出
        </button>
      </div>
    </div>
  );
}
