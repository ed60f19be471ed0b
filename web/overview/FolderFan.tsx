// A folder of scene cards that fans out under the pointer or focus; its pocket
// leads to the whole wall, each card to its tile.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import type { FolderCard } from './content';
import { FAN_CLOSE_DELAY_MS, fanCardLayout } from './fan';
import { useInView, useReducedMotion } from './hooks';

interface Props {
  cards: readonly FolderCard[];
  label: string;
  note: string;
  word?: string;
  onOpen: () => void;
  onOpenCard: (key: string) => void;
}

function useFanOpen() {
  const [open, setOpen] = useState(false);
  const closer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(closer.current), []);
  const show = () => {
    clearTimeout(closer.current);
    setOpen(true);
  };
  const hide = () => {
    clearTimeout(closer.current);
    closer.current = setTimeout(() => setOpen(false), FAN_CLOSE_DELAY_MS);
  };
  return { open, show, hide };
}

export function FolderFan({ cards, label, note, word = 'welcome', onOpen, onOpenCard }: Props) {
  const ref = useRef<HTMLDivElement>(null);
  const reduced = useReducedMotion();
  const seen = useInView(ref, 0.35, 0, !reduced);
  const [written, setWritten] = useState(false);
  useEffect(() => {
    if (reduced || seen) setWritten(true);
  }, [reduced, seen]);
  const { open, show, hide } = useFanOpen();

  return (
    <div ref={ref} className="folder-fan" data-open={open || undefined} onPointerEnter={show} onPointerLeave={hide}
      onFocus={show} onBlur={(e) => !e.currentTarget.contains(e.relatedTarget as Node | null) && hide()}>
      <span className="folder-word" data-written={written || undefined} aria-hidden="true">{word}</span>
      <div className="folder-cards">
        {cards.map((card, i) => {
          const layout = fanCardLayout(i, cards.length);
          return (
            <button key={card.key} type="button" className="folder-card" aria-label={`打开 ${card.title}`}
              style={{ ...layout.vars, zIndex: layout.zIndex } as CSSProperties} onClick={() => onOpenCard(card.key)}>
              <img src={card.thumb} alt="" loading="lazy" decoding="async" />
              {card.tag && <span className="folder-card-tag">{card.tag}</span>}
            </button>
          );
        })}
      </div>
      <button type="button" className="folder-pocket" onClick={onOpen}>
        <span className="folder-label">{label}</span>
        <span className="folder-note">{note}</span>
        <span className="folder-sticker" aria-hidden="true">3D</span>
        <span className="folder-arrow" aria-hidden="true">↓</span>
      </button>
    </div>
  );
}
