// The mascot ziv: the figure (or the chip), the speech bubble and the chat
// panel, its place on screen, and its reactions to the page.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { askAssistant } from '../service/calls';
import { whenIdle } from '../shared/idle';
import type { PageId } from '../shared/page-store';
import { prefersReducedMotion } from '../ui/motion';
import { dropConfirmation, installFailedRequestLog, pendingConfirmation, subscribeConfirmation, type AttachedPageImage } from './assistant';
import { ChatPanel } from './ChatPanel';
import { CHIP_SIZE, clampPosition, COMPACT_QUERY, figureSize, panelLayout, panelRoom, type Position } from './geometry';
import { WhaleStage, type WhaleStageHandle } from './figure/WhaleStage';
import type { Mood } from './figure/whale-stage';
import { ChatSession } from './chat-session';
import { recentErrors, type PageError } from './chat';
import { defaultPlace, readChat, readPlace, readSessionFlags, setSessionFlag, writeChat, writePlace, type Place } from './storage';
import { useBubble, type BubbleAction } from './use-bubble';
import { useDrag } from './use-drag';
import { useWander, WALK_EASING } from './use-wander';
import { useCompanionChat } from './use-companion-chat';
import { useReactions } from './use-reactions';
import { usePhotoDrop } from './use-photo-drop';
import { containScroll } from './scroll-containment';
import { useFollowEnd } from './follow-end';
import './companion.css';

export interface CompanionProps {
  page: PageId;
  active: boolean;
  visionEnabled: boolean;
  onNavigate: (page: PageId) => void;
}

type FigureState = 'idle' | 'loading' | 'ready' | 'failed';

function matches(query: string): boolean {
  try {
    return window.matchMedia(query).matches;
  } catch {
    return false;
  }
}

function savesData(): boolean {
  return Boolean((navigator as Navigator & { connection?: { saveData?: boolean } }).connection?.saveData);
}

function useMedia(query: string): boolean {
  const subscribe = useCallback(
    (listener: () => void) => {
      try {
        const list = window.matchMedia(query);
        list.addEventListener('change', listener);
        return () => list.removeEventListener('change', listener);
      } catch {
        return () => undefined;
      }
    },
    [query],
  );
  return useSyncExternalStore(subscribe, () => matches(query));
}

function usePageVisible(): boolean {
  return useSyncExternalStore(
    (listener) => {
      document.addEventListener('visibilitychange', listener);
      return () => document.removeEventListener('visibilitychange', listener);
    },
    () => document.visibilityState !== 'hidden',
  );
}


/** The navigation bar's bottom edge, and the dock's top on narrow windows. */
function frameEdges(): { barBottom: number; dockTop: number | null } {
  const bar = document.querySelector('.nav')?.getBoundingClientRect();
  const dock = document.querySelector('.nav-dock')?.getBoundingClientRect();
  return { barBottom: bar?.bottom ?? 0, dockTop: dock && dock.height > 0 ? dock.top : null };
}

export function WhaleCompanion(props: CompanionProps) {
  return props.active ? <Companion {...props} /> : null;
}

function Companion({ page, visionEnabled, onNavigate }: CompanionProps) {
  const compact = useMedia(COMPACT_QUERY);
  const reduced = useMedia('(prefers-reduced-motion: reduce)');
  const visible = usePageVisible();
  const [place, setPlace] = useState<Place>(() => readPlace(defaultPlace(matches(COMPACT_QUERY), savesData())));
  const [figureState, setFigureState] = useState<FigureState>('idle');
  const [open, setOpen] = useState(false);
  const [alertDot, setAlertDot] = useState(false);
  const [transition, setTransition] = useState('');
  const [stackForced, setStackForced] = useState(false);
  const [lift, setLift] = useState(0);
  const [screenshot, setScreenshot] = useState<string | null>(null);
  const [pageImage, setPageImage] = useState<AttachedPageImage | null>(null);
  const confirmation = useSyncExternalStore(subscribeConfirmation, pendingConfirmation);
  const rootRef = useRef<HTMLDivElement>(null);
  const stageRef = useRef<WhaleStageHandle>(null);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const bubbleRef = useRef<HTMLDivElement>(null);
  const hitRef = useRef<HTMLButtonElement>(null);
  const errors = useRef<PageError[]>([]);
  const stage = useRef<string | null>(null);
  const context = useRef<() => unknown>(() => ({}));
  const session = useMemo(() => new ChatSession({ ask: (body, signal, onText) => askAssistant({ ...body }, undefined, signal, onText), context: () => context.current(), saved: writeChat }, readChat()), []);
  const chat = useSyncExternalStore(session.subscribe, session.get);
  const bubble = useBubble();
  const figure = figureSize(compact);
  const chip = place.collapsed || figureState === 'failed';
  const box = chip ? CHIP_SIZE : figure;
  const placeRef = useRef(place);
  placeRef.current = place;

  const mood = useCallback((next: Mood) => stageRef.current?.setMood(next), []);
  const speak = useCallback((on: boolean) => stageRef.current?.speak(on), []);
  const say = useCallback(
    (text: string, next: Mood, actions: BubbleAction[] = [], ms?: number) => {
      mood(next);
      bubble.show(text, actions, ms);
    },
    [mood, bubble],
  );

  const reclamp = useCallback(
    (next: Position, extra: Partial<Place> = {}) => {
      const clamped = clampPosition(next, box, { width: innerWidth, height: innerHeight }, frameEdges().dockTop);
      const updated = { ...placeRef.current, ...clamped, ...extra };
      setPlace(updated);
      return updated;
    },
    [box],
  );

  useEffect(() => installFailedRequestLog(), []);

  // clamped again on resize and after the figure loads or fails
  useEffect(() => {
    const onResize = () => reclamp(placeRef.current);
    onResize();
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [reclamp, figureState]);

  // the figure loads after an idle moment, only when not collapsed
  useEffect(() => {
    if (place.collapsed || figureState !== 'idle') return;
    // the figure loads in an idle moment
    return whenIdle(() => setFigureState('loading'), 2500, 1200);
  }, [place.collapsed, figureState]);

  const openPanel = useCallback(
    (fill?: string) => {
      bubble.hide();
      setAlertDot(false);
      setPlace((current) => (current.collapsed ? { ...current, collapsed: false } : current));
      setOpen(true);
      if (fill !== undefined) session.setInput(fill);
      window.setTimeout(() => inputRef.current?.focus(), 0);
    },
    [bubble, session],
  );

  const closePanel = useCallback(() => {
    setOpen(false);
    setScreenshot(null);
    setPageImage(null);
    setStackForced(false);
    dropConfirmation();
    hitRef.current?.focus();
  }, []);

  // tab changes drop what was attached in the panel
  useEffect(() => {
    setScreenshot(null);
    setPageImage(null);
  }, [page]);

  useEffect(() => writePlace(place), [place]);

  const layout = useMemo(() => {
    const { barBottom } = frameEdges();
    const top = Math.max(barBottom, window.visualViewport?.offsetTop ?? 0) + 8;
    const area = { left: 0, top, right: innerWidth - place.right, bottom: innerHeight - place.bottom - lift };
    return { ...panelLayout({ compact, lifted: lift > 0, stackForced, ...panelRoom(area, figure) }), top };
    // re-placed whenever the panel opens or the mascot moves
  }, [open, place.right, place.bottom, lift, compact, stackForced, figure]);

  // the on-screen keyboard lifts the mascot while the panel is open
  useEffect(() => {
    const viewport = window.visualViewport;
    if (!open || !viewport) return;
    const onViewport = () => {
      const hidden = innerHeight - viewport.height - viewport.offsetTop;
      setLift(hidden > 120 ? hidden + 8 : 0);
    };
    onViewport();
    viewport.addEventListener('resize', onViewport);
    return () => {
      viewport.removeEventListener('resize', onViewport);
      setLift(0);
    };
  }, [open]);

  const paused = !visible || place.collapsed || (open && layout.layout === 'solo');
  const hasAttachment = Boolean(screenshot || pageImage);

  const drag = useDrag(
    () => placeRef.current,
    (next, done) => {
      setTransition('');
      const updated = reclamp(next);
      if (done) writePlace(updated);
    },
    () => stageRef.current?.walk(0),
  );

  const { send, typing } = useCompanionChat({
    session,
    page,
    visionEnabled,
    reduced,
    compact,
    open,
    errors,
    stage,
    context,
    attachments: { screenshot, pageImage, clear: () => (setScreenshot(null), setPageImage(null)) },
    say,
    mood,
    speak,
    bubble,
    openPanel,
    closePanel,
    onNavigate,
    rootRef,
    right: () => placeRef.current.right,
    barBottom: () => frameEdges().barBottom,
    setRight: (right, ms) => {
      setTransition(ms > 0 ? `right ${ms}ms cubic-bezier(.16,1,.3,1)` : '');
      reclamp({ right, bottom: placeRef.current.bottom });
    },
    forceStack: () => setStackForced(true),
    sideLayout: open && layout.layout === 'side',
  });

  const { offer, autoLook, setAutoLookOn } = useReactions({ visionEnabled, open, errors, stage, bubble, say, mood, openPanel, send, setAlertDot, rootRef });
  const drop = usePhotoDrop({ compact, say, mood, closePanel });

  // greeting, once per browser session
  const onReady = useCallback(() => {
    setFigureState('ready');
  }, []);
  useGreeting(figureState === 'ready', stageRef, say);

  useWander({
    allowed: figureState === 'ready' && !place.collapsed && !open && !chat.busy && !confirmation && !drop.over && visible && !reduced && !compact,
    figure,
    mascot: () => rootRef.current,
    position: () => placeRef.current,
    dragging: drag.dragging,
    walk: (right, ms) => {
      const from = placeRef.current.right;
      stageRef.current?.walk(right < from ? 1 : -1);
      setTransition(`right ${Math.round(ms)}ms ${WALK_EASING}`);
      reclamp({ right, bottom: placeRef.current.bottom });
      const end = window.setTimeout(() => {
        stageRef.current?.walk(0);
        setTransition('');
      }, ms);
      return () => {
        window.clearTimeout(end);
        stageRef.current?.walk(0);
        const shown = rootRef.current?.getBoundingClientRect();
        setTransition('');
        if (shown) reclamp({ right: innerWidth - shown.right, bottom: placeRef.current.bottom });
      };
    },
  });

  useEffect(() => (bubbleRef.current ? containScroll(bubbleRef.current) : undefined), [bubble.bubble !== null]);
  useFollowEnd(bubbleRef, bubble.bubble?.text, bubble.bubble?.id);

  const onHit = () => {
    if (drag.swallowClick()) return;
    stageRef.current?.touch();
    if (open) closePanel();
    else openPanel();
  };

  const collapse = () => {
    closePanel();
    bubble.hide();
    setPlace((current) => ({ ...current, collapsed: true }));
  };

  const showBubble = bubble.bubble && !open;
  const panelStyle: React.CSSProperties =
    layout.layout === 'solo'
      ? { top: layout.top }
      : layout.layout === 'side'
        ? { width: layout.width, right: box.width + 10, bottom: 0, maxHeight: innerHeight - place.bottom - layout.top }
        : { bottom: box.height + 10, right: 0, width: Math.min(348, innerWidth - 24), maxHeight: innerHeight - place.bottom - lift - box.height - 10 - layout.top };

  return (
    <div
      ref={rootRef}
      className={`ziv${compact ? ' ziv-compact' : ''}`}
      data-assist-private=""
      data-figure={figureState}
      data-layout={open ? layout.layout : undefined}
      style={{ right: place.right, bottom: place.bottom + lift, transition }}
      onKeyDown={(event) => event.key === 'Escape' && open && closePanel()}
      {...drop.handlers}
    >
      {open && (
        <div className={`ziv-panel-wrap ziv-panel-${layout.layout}`} style={panelStyle}>
          <ChatPanel
            ref={inputRef}
            chat={chat}
            typing={typing}
            page={page}
            hasRecentError={recentErrors(errors.current, Date.now()).length > 0}
            offer={offer}
            hasAttachment={hasAttachment}
            headHandlers={drag.handlers}
            onInput={(text) => session.setInput(text)}
            onSend={(text) => void send(text, true)}
            onClear={() => {
              session.clear();
              setScreenshot(null);
              setPageImage(null);
              dropConfirmation();
            }}
            onClose={closePanel}
            tray={{
              vision: visionEnabled,
              busy: chat.busy,
              screenshot,
              pageImage,
              onScreenshot: setScreenshot,
              onPageImage: setPageImage,
              autoLook,
              onAutoLookOff: () => setAutoLookOn(false),
            }}
          />
        </div>
      )}
      {(showBubble || drop.over) && (
        <div
          ref={bubbleRef}
          className="ziv-bubble"
          role="status"
          onPointerEnter={bubble.hold}
          onPointerDown={bubble.hold}
          onPointerLeave={bubble.release}
          onTouchEnd={bubble.release}
        >
          <p>{drop.over ? '松手，我帮你把照片传到云端显影～' : bubble.bubble?.text}</p>
          {!drop.over && (
            <>
              <div className="ziv-bubble-actions">
                {bubble.bubble?.actions.map((action) => (
                  <button key={action.label} type="button" onClick={action.run}>
                    {action.label}
                  </button>
                ))}
              </div>
              <button type="button" className="ziv-close ziv-bubble-close" aria-label="关闭气泡" onClick={bubble.hide}>
                ×
              </button>
            </>
          )}
        </div>
      )}
      {chip ? (
        <button type="button" className="ziv-chip" aria-label="展开ziv并聊天" onClick={() => drag.swallowClick() || openPanel()} {...drag.handlers}>
          ziv{alertDot && <i className="ziv-dot" />}
        </button>
      ) : (
        <div className="ziv-figure" style={{ width: figure.width, height: figure.height }} hidden={open && layout.layout === 'solo'}>
          {figureState !== 'ready' && <span className="ziv-spinner" aria-hidden="true" />}
          {figureState !== 'idle' && (
            <WhaleStage
              key={compact ? 'compact' : 'full'}
              ref={stageRef}
              width={figure.width}
              height={figure.height}
              paused={paused}
              reducedMotion={reduced || prefersReducedMotion()}
              onReady={onReady}
              onError={(cause) => {
                console.warn('[ziv] 形象未能加载，改用小按钮：', cause);
                setFigureState('failed');
              }}
            />
          )}
          <button ref={hitRef} type="button" className="ziv-hit" aria-label={open ? '收起和ziv的对话' : '和ziv聊天'} onClick={onHit} {...drag.handlers} />
          <button type="button" className="ziv-collapse" aria-label="收起ziv" onClick={collapse}>
            –
          </button>
          {alertDot && !open && <i className="ziv-dot" />}
        </div>
      )}
    </div>
  );
}

/** The greeting, once per browser session when the figure first shows. */
function useGreeting(ready: boolean, stageRef: React.RefObject<WhaleStageHandle | null>, say: (text: string, mood: Mood) => void): void {
  useEffect(() => {
    if (!ready || readSessionFlags().greeted) return;
    setSessionFlag('greeted');
    stageRef.current?.greet();
    say('你好呀，我是ziv～遇到报错或者想聊天，都可以点我。', 'happy');
  }, [ready]);
}
