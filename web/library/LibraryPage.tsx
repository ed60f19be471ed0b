// The 作品库 tab: the user's works as discs or cards, with open, favourite,
// delete and finish-saving actions and a plain note on where works are kept.
import { useRef, useState } from 'react';
import { isDesktopClient } from '../shared/desktop-bridge';
import { setPage } from '../shared/page-store';
import { PhotoFactsList } from '../shared/photo-facts';
import { SegmentedControl } from '../ui';
import { DiscShelf } from './DiscShelf';
import { WorkCard } from './WorkCard';
import { WorkThumbnail } from './WorkThumbnail';
import { cacheStateText } from './labels';
import { forgetCurrentWorkIf, openWork } from './open-work';
import { deleteWork, getWorkAsset, setFavourite, setWorkPhoto } from './store';
import { useWorks } from './use-works';
import { desktopStorageText, openWorksFolder } from './works-folder';
import { workAddressProblem, type WorkRecord } from './work-record';
import './library.css';

type Filter = 'all' | 'recent' | 'fav';
type View = 'disc' | 'grid';

const VIEW_KEY = 'nelva-gallery-view';
const RECENT_COUNT = 12;

const FILTERS = [
  { value: 'all', label: '全部' },
  { value: 'recent', label: '最近' },
  { value: 'fav', label: '收藏' },
] as const;
const VIEWS = [
  { value: 'disc', label: '光盘' },
  { value: 'grid', label: '网格' },
] as const;

function readView(): View {
  try {
    return localStorage.getItem(VIEW_KEY) === 'grid' ? 'grid' : 'disc';
  } catch {
    return 'disc';
  }
}

function storeView(view: View): void {
  try {
    localStorage.setItem(VIEW_KEY, view);
  } catch {
    // the choice simply is not remembered
  }
}

export function shownWorks(works: WorkRecord[], filter: Filter): WorkRecord[] {
  if (filter === 'fav') return works.filter((w) => w.fav);
  if (filter === 'recent') return works.slice(0, RECENT_COUNT);
  return works;
}

const loadOriginal = (id: string) => getWorkAsset(id, 'original');

/** The disc's status line: what is wrong with a broken work, else its save state. */
const discStatus = (work: WorkRecord) => workAddressProblem(work) || cacheStateText(work);

function StorageNote() {
  if (!isDesktopClient()) {
    return (
      <p className="library-note">
        作品保存到当前浏览器，不设数量上限或自动到期时间。页面与查看器已加载后，已保存的场景可离线查看；修图仍需要云端服务。
      </p>
    );
  }
  return (
    <p className="library-note">
      {desktopStorageText(navigator.userAgent)}
      <button type="button" className="library-button" onClick={() => void openWorksFolder(null).catch(() => undefined)}>
        打开作品文件夹
      </button>
    </p>
  );
}

function Footer({ works }: { works: WorkRecord[] }) {
  const anyLocal = works.some((w) => w.cacheState === 'local');
  return (
    <footer className="library-footer">
      <p>删除作品只清除这一件的浏览器缓存。清除站点数据、卸载浏览器或换设备后，本机作品不会自动恢复，请保留下载备份。</p>
      {anyLocal && (
        <p>
          {works.every((w) => w.persistent)
            ? '已取得浏览器持久存储许可。'
            : '部分作品尚未获得浏览器持久存储许可；存储空间不足时浏览器仍可能回收站点数据。'}
        </p>
      )}
    </footer>
  );
}

export function LibraryPage() {
  const { works, loading, failed } = useWorks();
  const [filter, setFilter] = useState<Filter>('all');
  const [view, setView] = useState<View>(readView);
  const [error, setError] = useState('');
  const [opening, setOpening] = useState('');
  // Read by the click handler itself: a second quick click comes before React re-renders.
  const openRunning = useRef(false);

  const changeView = (next: View) => {
    setView(next);
    storeView(next);
  };

  const toggleFav = (work: WorkRecord) =>
    setFavourite(work.id, !work.fav).catch(() => setError('收藏设置未能保存，请检查浏览器可用空间。'));

  const remove = async (work: WorkRecord) => {
    try {
      await deleteWork(work.id);
      forgetCurrentWorkIf(work);
      setError('');
    } catch {
      setError('删除未完成，请关闭其他占用作品库的页面后重试。');
    }
  };

  const open = async (work: WorkRecord) => {
    if (openRunning.current) return;
    openRunning.current = true;
    setOpening(work.id);
    setError('');
    try {
      await openWork(work);
    } catch (e) {
      setError((e as Error)?.message || '打开失败，请重试。');
    } finally {
      openRunning.current = false;
      setOpening('');
    }
  };

  const shown = shownWorks(works, filter);
  const shownError = failed ? '暂时无法读取浏览器作品库，请刷新后重试。' : error;

  return (
    <div className="library-page">
      <header className="library-header">
        <p className="library-eyebrow">作品库 · {works.length} 件作品</p>
        <h2 className="library-title">你显影过的场景。</h2>
        <div className="library-controls">
          <SegmentedControl options={VIEWS} value={view} onChange={changeView} label="作品视图" />
          <SegmentedControl options={FILTERS} value={filter} onChange={setFilter} label="筛选作品" />
        </div>
      </header>
      <StorageNote />
      {shownError && (
        <p className="library-error" role="alert">
          {shownError}
        </p>
      )}
      {loading ? (
        <p className="library-empty">正在读取作品…</p>
      ) : !shown.length ? (
        <div className="library-empty">
          <p>{filter === 'fav' ? '还没有收藏的场景。' : '这里还空着。显影一张照片，它就会出现在这里。'}</p>
          <button type="button" className="library-button library-button--primary" onClick={() => setPage('create')}>
            开始创作
          </button>
        </div>
      ) : view === 'disc' ? (
        <DiscShelf
          items={shown}
          opening={opening}
          renderThumb={(w) => <WorkThumbnail work={w} />}
          status={discStatus}
          facts={(w) => <PhotoFactsList work={w} loadOriginal={loadOriginal} savePhoto={setWorkPhoto} />}
          onOpen={(w) => void open(w)}
          onToggleFav={(w) => void toggleFav(w)}
        />
      ) : (
        <div className="library-grid">
          {shown.map((w) => (
            <WorkCard key={w.id} work={w} opening={opening} onOpen={open} onToggleFav={toggleFav} onDelete={remove} />
          ))}
        </div>
      )}
      <Footer works={works} />
    </div>
  );
}
