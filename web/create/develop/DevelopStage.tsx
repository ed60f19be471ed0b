// What the create page shows for each state of the development.
import { PhotoDropZone } from '../intake';
import { DevelopAnimation } from '../develop-animation/DevelopAnimation';
import { useStore } from '../store';
import type { Development, DevelopView } from './development';
import { clockText } from './texts';

interface Props {
  development: Development;
  local: boolean;
}

const STALLED_NOTE =
  '照片可能存放在 iCloud，Windows 正在从云端下载原图，国内网络下可能较慢。可以在资源管理器里右键照片选择“始终保留在此设备上”，下载完成后再选择会快很多。';

function Chooser({ development, local, view }: Props & { view: DevelopView }) {
  return (
    <div className="develop-chooser">
      {view.state === 'error' && (
        <div className="develop-error">
          <p role="alert">{view.error}</p>
          <button type="button" onClick={() => development.resumeOrRetry()}>
            {view.unrecorded ? '重新保存到作品库' : view.hasTask ? '继续查询原任务' : '重新选择照片'}
          </button>
        </div>
      )}
      <PhotoDropZone onFile={(file) => void development.start(file)} />
      <label className="develop-option">
        <input
          type="checkbox"
          checked={view.renderVideo}
          onChange={(e) => development.setRenderVideo(e.target.checked)}
        />
        {local ? '同时用本机显卡渲染运镜视频' : '同时生成云端运镜视频（耗时和费用会增加）'}
      </label>
      <p className="develop-note">也可以在 3D 工作室里直接导出视频。</p>
    </div>
  );
}

function Progress({ development, local, view }: Props & { view: DevelopView }) {
  const reading = view.state === 'reading';
  const lead = view.status.split(' · ')[0];
  return (
    <div className="develop-progress">
      {reading ? (
        <div
          className="read-bar"
          role="progressbar"
          aria-label="读取照片"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(view.readProgress * 100)}
          data-stalled={view.readStalled || undefined}
        >
          <span style={{ width: `${view.readProgress * 100}%` }} />
        </div>
      ) : (
        view.prepared && <DevelopAnimation file={view.prepared} />
      )}
      <p className="develop-caption" aria-live="polite">
        <span className="status-dot" aria-hidden="true" />
        <span key={lead} className="develop-status">
          {view.status}
        </span>
        <time className="develop-clock">{clockText(view.elapsed)}</time>
      </p>
      {reading ? (
        <>
          {view.readStalled && <p className="develop-note">{STALLED_NOTE}</p>}
          <button type="button" className="develop-cancel" onClick={() => development.cancel()}>
            取消
          </button>
        </>
      ) : (
        <p className="develop-note">
          {local
            ? '本机显卡处理中，模型载入后每张约十秒。画面展示显影过程。'
            : '首次唤醒可能需要几分钟。画面展示显影过程，任务状态以云端返回为准。'}
        </p>
      )}
    </div>
  );
}

export function DevelopStage({ development, local }: Props) {
  const view = useStore(development.view);
  switch (view.state) {
    case 'idle':
    case 'error':
      return <Chooser development={development} local={local} view={view} />;
    case 'done':
      return (
        <div className="develop-done">
          <svg className="ok-check" viewBox="0 0 52 52" aria-hidden="true">
            <circle cx="26" cy="26" r="24" />
            <path d="M15 27 l8 8 l15 -17" />
          </svg>
          <p>显影完成，已保存到作品库。</p>
        </div>
      );
    default:
      return <Progress development={development} local={local} view={view} />;
  }
}
