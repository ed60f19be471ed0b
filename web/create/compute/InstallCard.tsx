// The engine installation card: running, paused or failed.
import { engineControl } from './engine-runtime';
import type { EngineStatus } from './engine-status';
import { installTitle, progressPercent, sizeText, speedText, stepText } from './install-progress';

export function InstallCard({ engine }: { engine: EngineStatus }) {
  const record = engine.install;
  if (engine.phase === 'installing') {
    const percent = progressPercent(record);
    const figures = record ? [sizeText(record), speedText(record)].filter(Boolean) : [];
    return (
      <div className="install-card">
        <strong>{installTitle(record)}</strong>
        <p>{stepText(record)}</p>
        <div className="install-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
          <span style={{ width: `${Math.max(2, percent)}%` }} />
        </div>
        {figures.length > 0 && <p className="install-figures">{figures.join(' · ')}</p>}
        <button type="button" onClick={() => void engineControl.pause()}>
          暂停
        </button>
        <p className="install-note">装好之前照片照常用云端处理。可以关掉客户端，下次打开从断点继续。</p>
      </div>
    );
  }
  if (engine.phase === 'install-paused') {
    return (
      <div className="install-card">
        <strong>本机引擎安装已暂停</strong>
        <p>你的电脑有 NVIDIA 显卡，装上本机引擎后照片在本机处理，更快、不上传。需下载约 6GB（国内镜像，断点续传），占用约 9GB 磁盘。</p>
        <button type="button" onClick={() => void engineControl.resume()}>
          {record?.step ? '继续安装' : '一键安装'}
        </button>
        <p className="install-note">模型权重由 Apple 以研究许可发布，下载即表示同意其 LICENSE_MODEL。</p>
      </div>
    );
  }
  if (engine.phase === 'install-error') {
    return (
      <div className="install-card" role="alert">
        <strong>本机引擎安装没有完成</strong>
        <p>{`${engine.message || '安装中断。'} 已下载的部分会保留，重试时断点续传。`}</p>
        <button type="button" onClick={() => void engineControl.resume()}>
          重试
        </button>
        <p className="install-note">在此之前照片照常用云端处理。</p>
      </div>
    );
  }
  return null;
}
