// The works as a row of spinning discs: the centred one is the current work,
// with its information sheet and actions beside it.
import { useRef, type ReactNode } from 'react';
import { placeDisc } from './disc-motion';
import { useDiscMotion } from './use-disc-motion';
import './disc-shelf.css';

export interface DiscWork {
  id: string;
  title: string;
  date: string;
  meta: string;
  fav: boolean;
}

export interface DiscShelfProps<W extends DiscWork> {
  items: W[];
  renderThumb: (work: W) => ReactNode;
  status: (work: W) => string;
  facts: (work: W) => ReactNode;
  onOpen: (work: W) => void;
  onToggleFav: (work: W) => void;
  opening: string;
}

const twoDigits = (n: number) => String(n).padStart(2, '0');

export function DiscShelf<W extends DiscWork>(props: DiscShelfProps<W>) {
  const { items, renderThumb, status, facts, onOpen, onToggleFav, opening } = props;
  const section = useRef<HTMLElement>(null);
  const stage = useRef<HTMLDivElement>(null);
  const shelf = useDiscMotion(items.length, section, stage);
  if (!items.length) return null;

  const shownIndex = Math.min(shelf.shown, items.length - 1);
  const current = items[shownIndex];
  const [lo, hi] = shelf.range;
  const { w, h } = shelf.stageSize.current;

  const clickDisc = (i: number) => {
    if (shelf.dragged.current) return;
    if (i === shownIndex) onOpen(items[i]);
    else shelf.moveTo(i);
  };

  return (
    <section ref={section} className="disc-shelf" aria-roledescription="轮播" aria-label="作品光盘架">
      <div
        ref={stage}
        className="disc-shelf__stage"
        tabIndex={0}
        aria-label="左右方向键切换作品，点击中央光盘打开"
        {...shelf.stageHandlers}
      >
        {items.slice(Math.max(0, lo), hi + 1).map((work, offset) => {
          const i = lo + offset;
          const place = placeDisc(i, shelf.motion.current, w, h, shelf.reduced);
          return (
            <button
              key={work.id}
              type="button"
              tabIndex={-1}
              className="disc"
              aria-label={(i === shownIndex ? '打开' : '转到') + work.title}
              ref={(el) => {
                if (el) shelf.discs.current.set(i, el);
                else shelf.discs.current.delete(i);
              }}
              style={{ transform: place.transform, zIndex: place.zIndex, opacity: place.opacity, ['--lift' as string]: place.lift }}
              onClick={() => clickDisc(i)}
            >
              <span className="disc__face">{renderThumb(work)}</span>
              <span className="disc__sheen" />
              <span className="disc__hub" />
            </button>
          );
        })}
      </div>
      <aside className="disc-shelf__sheet" aria-live="polite" key={current.id}>
        <h3 className="disc-shelf__title">{current.title}</h3>
        <dl className="disc-shelf__facts">
          <div>
            <dt>日期</dt>
            <dd>{current.date}</dd>
          </div>
        </dl>
        {facts(current)}
        <dl className="disc-shelf__facts">
          <div>
            <dt>规格</dt>
            <dd>{current.meta || '—'}</dd>
          </div>
          <div>
            <dt>保存</dt>
            <dd>{status(current)}</dd>
          </div>
        </dl>
      </aside>
      <footer className="disc-shelf__footer">
        <button type="button" className="library-button library-button--primary" disabled={!!opening} onClick={() => onOpen(current)}>
          {opening === current.id ? '正在打开…' : '打开场景'} <span aria-hidden="true">↗</span>
        </button>
        <button type="button" className="library-button" aria-pressed={current.fav} onClick={() => onToggleFav(current)}>
          {current.fav ? '★ 已收藏' : '☆ 收藏'}
        </button>
        <span className="disc-shelf__hint">滚动、拖动或用方向键翻阅</span>
        <span className="disc-shelf__counter" aria-label={`第 ${shownIndex + 1} 件，共 ${items.length} 件`}>
          {twoDigits(shownIndex + 1)} / {twoDigits(items.length)}
        </span>
      </footer>
    </section>
  );
}
