// Save state of one work, shown under the studio's viewer.
import { cacheStateText } from './labels';
import { saveWork } from './save-work';
import { useWorks } from './use-works';

export function WorkSaveStatus({ workId }: { workId: string }) {
  const work = useWorks().works.find((w) => w.id === workId);
  if (!work) return null;
  const local = work.cacheState === 'local';
  return (
    <div className="work-save-status" role="status">
      <span className={local ? 'work-save-status__label is-local' : 'work-save-status__label'}>{cacheStateText(work)}</span>
      {work.cacheError && <span className="work-save-status__error">{work.cacheError}</span>}
      {local && (
        <span className="work-save-status__note">
          {work.persistent ? '浏览器已授予持久存储，不设自动到期时间。' : '已请求持久存储，浏览器尚未授予；可下载文件另存备份。'}
        </span>
      )}
      {(work.cacheState === 'remote' || work.cacheState === 'partial') && (
        <button type="button" className="library-button" onClick={() => void saveWork(work)}>
          继续保存
        </button>
      )}
    </div>
  );
}
