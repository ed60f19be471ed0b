import { useEffect, useRef, useState } from 'react';
import { setPage, useCurrentWork } from '../shared/page-store';
import { UPLOADED_PHOTO_LABEL, usePageImage } from '../shared/page-images';
import {
  getWorkAsset,
  onStudioSceneLoaded,
  restoreFullScene,
  WorkSaveStatus,
  ORIGINAL_FILE,
  workAddressProblem,
  type CurrentWork,
} from '../library';
import { fetchJobFile } from '../scene';
import { fileUrl } from '../service';
import { useWorldOffered } from '../create';
import { WorldMaker } from '../world';
import { PillToggle } from '../ui';
import { sceneSourceOf } from './scene-source';
import { StudioViewer } from './StudioViewer';
import { ExportCard } from './export';
import { SculptureCard } from './sculpture';
import { prefersReducedMotion } from './stage/motion';
import '../ui/pill-button.css';
import './studio-page.css';

type View = 'splat' | 'video';

const VIEW_OPTIONS = [
  { id: 'splat', label: '3D 实时' },
  { id: 'video', label: '运镜视频' },
] as const;

/** The work's uploaded photo: stored in this browser, else fetched from the service. */
function usePoster(work: CurrentWork | null): string | undefined {
  const [poster, setPoster] = useState<string | undefined>();
  useEffect(() => {
    setPoster(work?.offline_original_url);
    if (!work || work.offline_original_url) return;
    const abort = new AbortController();
    let made: string | undefined;
    void (async () => {
      try {
        const blob =
          (await getWorkAsset(work.gallery_id, 'original')) ??
          (await fetchJobFile(work.job_id, ORIGINAL_FILE, work.backend_url, { signal: abort.signal }));
        if (abort.signal.aborted) return;
        made = URL.createObjectURL(blob);
        setPoster(made);
      } catch {
        // the stage simply shows no poster
      }
    })();
    return () => {
      abort.abort();
      if (made) URL.revokeObjectURL(made);
    };
  }, [work?.gallery_id, work?.job_id, work?.backend_url, work?.offline_original_url]);
  return poster;
}

function scrollToWorldCard(): void {
  requestAnimationFrame(() => {
    const card = document.getElementById('world-card');
    card?.scrollIntoView({ block: 'center', behavior: prefersReducedMotion() ? 'auto' : 'smooth' });
  });
}

export function StudioPage() {
  const work = useCurrentWork<CurrentWork>();
  const poster = usePoster(work);
  const main = useRef<HTMLElement>(null);
  usePageImage(main, poster, UPLOADED_PHOTO_LABEL);
  const worldOffered = useWorldOffered();
  const [view, setView] = useState<View>('splat');
  useEffect(() => setView('splat'), [work?.job_id]);

  if (!work) {
    return (
      <section className="studio-page studio-page-empty">
        <h1>查看与编排场景。</h1>
        <p>还没有显影好的场景。先去创作页上传一张照片。</p>
        <button type="button" className="pill-button pill-button-primary" onClick={() => setPage('create')}>
          去创作
        </button>
      </section>
    );
  }

  const source = sceneSourceOf(work, fileUrl);
  const addressProblem = workAddressProblem(work);
  const repairRound = (work as { repair_round?: number }).repair_round ?? 0;
  const onAssetLoaded = (bytes: Uint8Array) => {
    if (!source.sceneUrl.startsWith('blob:')) void onStudioSceneLoaded(work, new Blob([bytes as BlobPart])).catch(() => undefined);
  };

  const notes = (
    <>
      <div className="studio-page-notes">
        <p>{source.lightweight ? '离线 · 历史轻量缓存（细节有减少）' : '完整场景 · 保留全部模型点'}</p>
        {source.lightweight && (
          <button type="button" className="pill-button pill-button-quiet" onClick={() => void restoreFullScene(work)}>
            联网后恢复完整场景
          </button>
        )}
        {work.restore_error && <p className="studio-page-error">{work.restore_error}</p>}
        {addressProblem && (
          <p className="studio-page-error" role="alert">
            {addressProblem}
          </p>
        )}
        <WorkSaveStatus workId={work.gallery_id} />
        {source.offline && <p>正在查看此浏览器保存的场景。</p>}
      </div>

      <div className="studio-page-actions">
        <a className="pill-button pill-button-quiet" href={source.plyLink} download={work.ply_file}>
          下载 .ply
        </a>
        {work.mp4_file && source.videoUrl && (
          <a className="pill-button pill-button-quiet" href={source.videoUrl} download={work.mp4_file}>
            下载视频
          </a>
        )}
        <button type="button" className="pill-button pill-button-quiet" onClick={() => setPage('enhance')}>
          ✦ 编辑原图
        </button>
        <button type="button" className="pill-button pill-button-quiet" onClick={() => setPage('create')}>
          上传新照片
        </button>
      </div>
    </>
  );

  return (
    <section className="studio-page" ref={main}>
      <header className="studio-page-title">
        <div>
          <p className="studio-page-kicker">工作室</p>
          <h1>查看与编排场景。</h1>
        </div>
        <div className="studio-page-switches">
          <button
            type="button"
            className="pill-button studio-page-world"
            onClick={() => {
              setView('splat');
              scrollToWorldCard();
            }}
          >
            <span aria-hidden="true">✦</span> 走进世界
          </button>
          {work.mp4_file && <PillToggle options={VIEW_OPTIONS} value={view} onChange={setView} tone="light" size="md" />}
        </div>
      </header>

      {view === 'splat' ? (
        <StudioViewer
          key={`${work.job_id}:${repairRound}`}
          plyUrl={source.sceneUrl}
          jobId={work.job_id}
          backendUrl={work.backend_url}
          sceneFormat={source.format}
          posterUrl={poster}
          previewQuality={source.lightweight ? 'mobile' : 'full'}
          onAssetLoaded={onAssetLoaded}
          belowStage={notes}
          lead={
            <WorldMaker
              work={work}
              poster={poster}
              scene={{ url: source.sceneUrl, format: source.format }}
              title={work.title}
              world={worldOffered}
            />
          }
          sculptureCard={(studio) => <SculptureCard studio={studio} />}
          exportCard={(studio) => <ExportCard studio={studio} jobId={work.job_id} />}
        />
      ) : (
        <>
          <video className="studio-page-video" src={source.videoUrl ?? undefined} controls autoPlay loop playsInline />
          {notes}
        </>
      )}

      <p className="studio-page-closing">
        SHARP 是单图生成，适合在原视角附近进行小幅环绕、缓推与变焦。运镜序列与导出 mp4 在画面下方的运镜栏里操作。
      </p>
    </section>
  );
}
