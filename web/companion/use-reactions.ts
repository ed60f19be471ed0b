// ziv's reactions to the page: new alert texts, the develop caption coming
// and going, and (with a vision model) the create flow's moments, which lead
// to an offer to look at the photo or the developed scene.
import { useEffect, useRef, useState } from 'react';
import { capture3DView, readImageFile, readPage } from './assistant';
import { errorBubbleText, errorQuestion, type PageError } from './chat';
import type { Attachments } from './chat-session';
import type { Mood } from './figure/whale-stage';
import { watchPage } from './page-watcher';
import { isAutoLook, readSessionFlags, setAutoLook, setSessionFlag } from './storage';
import type { BubbleAction, useBubble } from './use-bubble';
import type { LookOffer } from './ChatPanel';

const ERROR_LIMIT = 8;
const ERROR_BUBBLE_GAP_MS = 20_000;

export interface ReactionHost {
  visionEnabled: boolean;
  open: boolean;
  errors: React.MutableRefObject<PageError[]>;
  stage: React.MutableRefObject<string | null>;
  bubble: ReturnType<typeof useBubble>;
  say(text: string, mood: Mood, actions?: BubbleAction[], ms?: number): void;
  mood(mood: Mood): void;
  openPanel(fill?: string): void;
  send(text: string, fromUser: boolean, own?: Attachments): Promise<void>;
  setAlertDot(on: boolean): void;
  rootRef: React.RefObject<HTMLDivElement | null>;
}

type Moment = { kind: 'upload'; file: File } | { kind: 'developed' };

const offerText = (moment: Moment) =>
  moment.kind === 'upload' ? '开始显影啦，第一次唤醒 GPU 可能要几分钟～等的时候，可以给我看看这张照片吗？' : '显影好啦！要让我看看 3D 效果吗？';

export function useReactions(host: ReactionHost): { offer: LookOffer | null; autoLook: boolean; setAutoLookOn(on: boolean): void } {
  const ref = useRef(host);
  ref.current = host;
  const [offer, setOffer] = useState<Moment | null>(null);
  const [autoLook, setAutoLookState] = useState(isAutoLook);
  const lastErrorBubble = useRef(-Infinity);

  const setAutoLookOn = (on: boolean) => {
    setAutoLook(on);
    setAutoLookState(on);
  };

  useEffect(
    () =>
      watchPage(() => ref.current.rootRef.current, {
        error(text) {
          const h = ref.current;
          h.errors.current = [...h.errors.current, { text, time: Date.now() }].slice(-ERROR_LIMIT);
          h.setAlertDot(true);
          h.mood('worry');
          if (Date.now() - lastErrorBubble.current <= ERROR_BUBBLE_GAP_MS) return;
          lastErrorBubble.current = Date.now();
          h.say(errorBubbleText(text), 'worry', [
            { label: '帮我看看', run: () => (ref.current.openPanel(), void ref.current.send(errorQuestion(text), true)) },
            { label: '没事', run: () => ref.current.bubble.hide() },
          ], 14_000);
        },
        stage(text) {
          const h = ref.current;
          h.stage.current = text;
          if (text === null || readSessionFlags().working) return;
          setSessionFlag('working');
          if (!h.visionEnabled) h.say('开始显影啦！第一次唤醒 GPU 可能要几分钟，我陪你等～', 'excited');
        },
        developed() {
          if (!ref.current.visionEnabled) ref.current.say('显影好啦！去工作室转一转吧～', 'excited');
        },
      }),
    [],
  );

  const look = async (moment: Moment) => {
    const h = ref.current;
    setOffer(null);
    h.bubble.hide();
    h.mood('think');
    if (moment.kind === 'upload') {
      let image: string;
      try {
        image = await readImageFile(moment.file);
      } catch {
        return ref.current.say('这张照片的格式我暂时看不了（比如 HEIC），等显影好了我再看效果～', 'sad');
      }
      if (!ref.current.open) ref.current.say('我看看哦…', 'think', [], 40_000);
      return ref.current.send('给你看看我刚上传的照片～你觉得怎么样？适合做成 3D 吗？', false, { page_image: image });
    }
    h.say('等 3D 画面出来，我就看～', 'excited', [], 45_000);
    const screen = await capture3DView();
    if (!screen) return ref.current.say('3D 画面还没加载出来，等它出来了再叫我看吧～', 'worry');
    let pageImage: string | null = null;
    try {
      pageImage = readPage({ images: true }).image;
    } catch {
      // the capture alone
    }
    const text = pageImage
      ? '显影好啦，给你看看效果～（一张是现在的 3D 画面，另一张是原图）你觉得怎么样？'
      : '显影好啦，给你看看现在的 3D 画面～你觉得效果怎么样？';
    return ref.current.send(text, false, { screen, ...(pageImage ? { page_image: pageImage } : {}) });
  };

  // the create flow's moments, looked at only with a vision model
  useEffect(() => {
    const onMoment = (event: Event) => {
      const detail = (event as CustomEvent<Moment>).detail;
      if (!ref.current.visionEnabled || !detail || (detail.kind === 'upload' && !(detail.file instanceof Blob))) return;
      if (isAutoLook()) return void look(detail);
      setOffer(detail);
      ref.current.say(offerText(detail), detail.kind === 'upload' ? 'happy' : 'excited', [
        { label: '给你看', run: () => void look(detail) },
        { label: '以后直接看', run: () => (setAutoLookOn(true), void look(detail)) },
        { label: '不用啦', run: () => (setOffer(null), ref.current.bubble.hide()) },
      ], 25_000);
    };
    window.addEventListener('companion:moment', onMoment);
    return () => window.removeEventListener('companion:moment', onMoment);
  }, []);

  const card =
    offer &&
    ({
      text: offerText(offer),
      look: () => void look(offer),
      always: () => (setAutoLookOn(true), void look(offer)),
      dismiss: () => setOffer(null),
    } satisfies LookOffer);
  return { offer: card || null, autoLook, setAutoLookOn };
}
