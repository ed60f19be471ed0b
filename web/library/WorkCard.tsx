// One work in the grid view.
import { saveWork } from './save-work';
import { WorkThumbnail } from './WorkThumbnail';
import { cacheStateText } from './labels';
import { workAddressProblem, type WorkRecord } from './work-record';

interface Props {
  work: WorkRecord;
  opening: string;
  onOpen: (work: WorkRecord) => void;
  onToggleFav: (work: WorkRecord) => void;
  onDelete: (work: WorkRecord) => void;
}

export function WorkCard({ work, opening, onOpen, onToggleFav, onDelete }: Props) {
  const unfinished = work.cacheState === 'remote' || work.cacheState === 'partial';
  const problem = workAddressProblem(work);
  return (
    <article className="work-card" data-work-id={work.id}>
      <button type="button" className="work-card__picture" aria-label={'打开' + work.title} disabled={!!opening} onClick={() => onOpen(work)}>
        <WorkThumbnail work={work} />
      </button>
      <button
        type="button"
        className={work.fav ? 'work-card__star is-fav' : 'work-card__star'}
        aria-label={work.fav ? '取消收藏' : '收藏'}
        onClick={() => onToggleFav(work)}
      >
        {work.fav ? '★' : '☆'}
      </button>
      <h3 className="work-card__title">{work.title}</h3>
      <p className="work-card__meta">
        {work.date}
        {work.meta && ` · ${work.meta}`}
      </p>
      <p className={work.cacheState === 'local' ? 'work-card__state is-local' : 'work-card__state'}>{cacheStateText(work)}</p>
      {work.cacheError && <p className="work-card__error">{work.cacheError}</p>}
      {problem && (
        <p className="work-card__error" role="alert">
          {problem}
        </p>
      )}
      <div className="work-card__actions">
        <button type="button" className="library-button library-button--primary" disabled={!!opening} onClick={() => onOpen(work)}>
          {opening === work.id ? '正在打开…' : '打开'}
        </button>
        <button type="button" className="library-button" aria-label={'删除' + work.title} onClick={() => onDelete(work)}>
          删除
        </button>
        {unfinished && (
          <button type="button" className="library-button" onClick={() => void saveWork(work, { quality: 'full' })}>
            保存完整场景与原图到此浏览器
          </button>
        )}
      </div>
    </article>
  );
}
