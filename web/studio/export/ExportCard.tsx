import type { CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import type { StudioHandle } from '../StudioViewer';
import { ExportOverlay } from './ExportOverlay';
import { buttonLabel, buttonTooltip, EMPTY_SHOTS, shotChain, UNSUPPORTED_WARNING } from './texts';
import { useVideoExport } from './use-video-export';
import './export.css';

interface Props {
  studio: StudioHandle;
  /** Job id of the open work; its folder receives the video in the desktop client. */
  jobId?: string;
}

/** The studio's export card, with the overlay it puts over the stage while exporting. */
export function ExportCard({ studio, jobId }: Props) {
  const video = useVideoExport(studio, jobId);
  const { exporting, shots } = studio;
  const stage = exporting ? studio.session?.viewer?.host.closest('.studio-stage') : null;
  const fill = { '--export-fill': `${exporting ? video.progress : 0}%` } as CSSProperties;

  return (
    <section className="rig-card export-card">
      <header className="rig-card-title">
        <h3>导出</h3>
      </header>
      <p className="rig-hint">粒子凝聚开场 + 你编排的运镜序列，在本机显卡上逐帧编码为 mp4。</p>
      <div className="export-actions">
        <button
          type="button"
          className="rig-primary export-button"
          style={fill}
          data-exporting={exporting || undefined}
          disabled={!video.canStart}
          title={buttonTooltip(video.supported, shots)}
          onClick={video.start}
        >
          <span>{buttonLabel(exporting, video.progress)}</span>
        </button>
        {exporting && (
          <button type="button" className="rig-quiet" onClick={video.cancel}>
            取消导出
          </button>
        )}
      </div>
      {video.error && (
        <p className="export-error" role="alert">
          {video.error}
        </p>
      )}
      {exporting && video.status && <p className="rig-hint export-status">{video.status}</p>}
      {!video.supported ? (
        <p className="export-warning">{UNSUPPORTED_WARNING}</p>
      ) : shots.length === 0 ? (
        <p className="rig-hint">{EMPTY_SHOTS}</p>
      ) : (
        <p className="rig-hint export-plan">将导出：{shotChain(shots)}</p>
      )}
      {stage && createPortal(<ExportOverlay shots={shots} progress={video.progress} status={video.status} onCancel={video.cancel} />, stage)}
    </section>
  );
}
