// Sending to the assistant from the mascot: the page context of every
// message, attachments, the reply typed out as it streams in and shown in the
// bubble when the panel is closed, the reply's actions, and stepping aside
// for their targets.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { readRetouchContext } from '../retouch';
import type { PageId } from '../shared/page-store';
import { diagnosticsSnapshot, dropConfirmation, pendingConfirmation, planUncover, readPage, runActions, setUncoverHandler, type AttachedPageImage } from './assistant';
import { recentErrors, REPLY_BUBBLE_MAX_MS, replyBubbleMs, type ChatEntry, type PageError } from './chat';
import type { Attachments, ChatSession } from './chat-session';
import type { Mood } from './figure/whale-stage';
import type { BubbleAction, useBubble } from './use-bubble';
import { useTyping } from './use-typing';

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export interface ChatHost {
  session: ChatSession;
  page: PageId;
  visionEnabled: boolean;
  reduced: boolean;
  compact: boolean;
  open: boolean;
  errors: React.RefObject<PageError[]>;
  stage: React.RefObject<string | null>;
  context: React.MutableRefObject<() => unknown>;
  attachments: { screenshot: string | null; pageImage: AttachedPageImage | null; clear(): void };
  say(text: string, mood: Mood, actions?: BubbleAction[], ms?: number): void;
  mood(mood: Mood): void;
  speak(on: boolean): void;
  bubble: ReturnType<typeof useBubble>;
  openPanel(fill?: string): void;
  closePanel(): void;
  onNavigate(page: PageId): void;
  rootRef: React.RefObject<HTMLDivElement | null>;
  right(): number;
  setRight(right: number, ms: number): void;
  forceStack(): void;
  sideLayout: boolean;
  barBottom(): number;
}

/** The boxes of the mascot's visible parts. */
function mascotParts(root: HTMLElement): DOMRect[] {
  return [...root.querySelectorAll('.ziv-figure:not([hidden]), .ziv-chip, .ziv-bubble, .ziv-panel-wrap')]
    .map((element) => element.getBoundingClientRect())
    .filter((box) => box.width > 0 && box.height > 0);
}

export function useCompanionChat(host: ChatHost) {
  const ref = useRef(host);
  ref.current = host;
  const chat = useSyncExternalStore(host.session.subscribe, host.session.get);
  const [typedId, setTypedId] = useState<number | null>(null);
  const typed = chat.items.find((item) => item.id === typedId) ?? null;
  const bubbleFor = useRef<number | null>(null);
  const lastTarget = useRef<Element | null>(null);
  const typing = useTyping(host.reduced ? null : typed, chat.streaming !== null && chat.streaming === typedId, host.speak);

  host.context.current = () => {
    const { page, stage, errors } = ref.current;
    let pageText = '';
    try {
      pageText = readPage().text;
    } catch {
      // the message goes without the page
    }
    return {
      page,
      ...(stage.current ? { stage: stage.current } : {}),
      errors: recentErrors(errors.current ?? [], Date.now()),
      online: navigator.onLine,
      diagnostics: diagnosticsSnapshot(),
      edit: readRetouchContext(),
      ...(pageText ? { page_text: pageText } : {}),
    };
  };

  // the bubble follows the typing (or, without it, the arrival) of the reply it shows
  const shown = useRef<{ id: number; shown: number } | null>(null);
  useEffect(() => {
    shown.current = typing;
    if (!typed || bubbleFor.current !== typed.id) return;
    host.bubble.retext(typing ? typed.content.slice(0, typing.shown) : typed.content);
  }, [typing, typed?.id, typed?.content]);

  const uncover = useCallback(async (control: Element, wait = true): Promise<boolean> => {
    lastTarget.current = control;
    const h = ref.current;
    if (wait) await sleep(h.reduced ? 60 : 480);
    const root = h.rootRef.current;
    if (!root || !control.isConnected) return true;
    const parts = mascotParts(root);
    const top = Math.min(...parts.map((part) => part.top));
    const plan = planUncover({
      control: control.getBoundingClientRect(),
      parts,
      right: h.right(),
      viewportWidth: innerWidth,
      sideLayout: h.sideLayout,
      roomAbove: (root.querySelector('.ziv-figure, .ziv-chip')?.getBoundingClientRect().top ?? top) - h.barBottom() - 8,
      barBottom: h.barBottom(),
      reducedMotion: h.reduced,
    });
    if (plan.kind === 'move') {
      if (plan.stack) h.forceStack();
      h.setRight(plan.right, plan.durationMs);
      await sleep(plan.durationMs);
    } else if (plan.kind === 'scroll') {
      window.scrollBy({ top: plan.by, behavior: h.reduced ? 'auto' : 'smooth' });
    }
    return plan.kind !== 'fail';
  }, []);

  useEffect(() => setUncoverHandler(uncover), [uncover]);

  const showReply = (entry: ChatEntry, actions: BubbleAction[], ms = replyBubbleMs(entry.content.length)) => {
    const h = ref.current;
    bubbleFor.current = entry.id;
    const typedSoFar = shown.current?.id === entry.id ? entry.content.slice(0, shown.current.shown) : entry.content;
    h.bubble.show(typedSoFar, actions, ms);
  };
  const expand = { label: '展开聊聊', run: () => ref.current.openPanel() };
  const replyActions = [expand, { label: '好', run: () => ref.current.bubble.hide() }];

  /** A reply begins: it is typed out, and shown in the bubble while the panel is closed. */
  const startReply = (entry: ChatEntry, streaming: boolean) => {
    const now = ref.current;
    if (!now.reduced) shown.current = { id: entry.id, shown: 0 };
    setTypedId(entry.id);
    // a streaming reply's length is not known yet: the bubble waits for its end
    if (!now.open) showReply(entry, replyActions, streaming ? REPLY_BUBBLE_MAX_MS : undefined);
  };

  const send = useCallback(async (text: string, fromUser: boolean, own?: Attachments) => {
    const h = ref.current;
    const panelAttachments = !own && fromUser && h.visionEnabled;
    let attachments: Attachments = own ?? {};
    if (panelAttachments) {
      let pageImage = h.attachments.pageImage?.image;
      if (h.attachments.screenshot && !pageImage && h.page === 'enhance') {
        try {
          pageImage = readPage({ images: true }).image ?? undefined;
        } catch {
          // sent without the page's images
        }
      }
      attachments = { ...(h.attachments.screenshot ? { screen: h.attachments.screenshot } : {}), ...(pageImage ? { page_image: pageImage } : {}) };
    }
    const hasImage = Boolean(attachments.screen || attachments.page_image);
    if ((!text.trim() && !hasImage) || h.session.get().busy) return;
    dropConfirmation();
    h.mood('think');
    let streamed = false;
    const result = await h.session.send(text, attachments, (entry) => {
      streamed = true;
      startReply(entry, true);
    });
    if (!result) return;
    const now = ref.current;
    if ('error' in result) {
      if (!now.open) now.say(result.error, 'worry', [{ label: '查看并重试', run: () => now.openPanel() }]);
      else now.mood('worry');
      return;
    }
    if (panelAttachments && hasImage) now.attachments.clear();
    if (!streamed) startReply(result.entry, false);
    else if (!now.open && now.bubble.bubble && bubbleFor.current === result.entry.id) now.bubble.keep(replyBubbleMs(result.entry.content.length));
    now.mood(result.mood);
    if (result.actions.length === 0) return;
    const outcome = await runActions(result.actions, {
      note: (line) => now.session.note(line),
      navigate: (page) => ref.current.onNavigate(page),
      currentPage: () => ref.current.page,
      reducedMotion: () => ref.current.reduced,
      uncover,
      ticketContext: () => ({
        page: ref.current.page,
        errors: recentErrors(ref.current.errors.current ?? [], Date.now(), 8),
        conversation: now.session.get().items.filter((item) => !item.local).map(({ role, content }) => ({ role, content })),
      }),
    });
    const later = ref.current;
    // a question just put to the user keeps the panel open for its answer
    if (outcome.acted && !pendingConfirmation() && (later.compact || outcome.uncoverFailed)) {
      later.closePanel();
      showReply(result.entry, [expand]);
      await sleep(120);
      const target = lastTarget.current;
      if (target && !(await uncover(target, false))) ref.current.bubble.hide();
    }
  }, [uncover]);

  return { send, typing };
}
