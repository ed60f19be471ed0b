// The chat panel: header (drag handle), log with notes, sources, the look
// offer and the "确认操作" card, suggestions, the image tray and the field.
import { forwardRef, useEffect, useRef, type ReactNode } from 'react';
import { ConfirmationCard, ImageTray, type ImageTrayProps } from './assistant';
import { suggestions, type ChatEntry } from './chat';
import type { ChatState } from './chat-session';
import { containScroll } from './scroll-containment';
import { isSendEnter } from '../shared/enter-key';

const EMPTY_TEXT = '可以问我报错是什么意思、网站怎么用，让我帮你找按钮、翻页，也可以随便聊聊。想做 3D，直接把照片拖给我就行。想修图，告诉我想要的效果或附上参考图，我帮你写好提示词放进修图框。';

export interface LookOffer {
  text: string;
  look(): void;
  always(): void;
  dismiss(): void;
}

interface Props {
  chat: ChatState;
  typing: { id: number; shown: number } | null;
  page: string;
  hasRecentError: boolean;
  offer: LookOffer | null;
  tray: ImageTrayProps;
  hasAttachment: boolean;
  headHandlers: React.HTMLAttributes<HTMLElement>;
  onInput(text: string): void;
  onSend(text: string): void;
  onClear(): void;
  onClose(): void;
}

function Entry({ entry, shown }: { entry: ChatEntry; shown?: number }) {
  const kind = entry.local ? 'note' : entry.role;
  const text = shown === undefined ? entry.content : entry.content.slice(0, shown);
  return (
    <div className={`ziv-entry ziv-entry-${kind}`}>
      <p>{text}</p>
      {entry.sources && entry.sources.length > 0 && shown === undefined && (
        <ol className="ziv-sources">
          {entry.sources.map((source, index) => (
            <li key={source.url}>
              <a href={source.url} target="_blank" rel="noopener noreferrer">
                {`${index + 1}. ${(source.site || source.title).slice(0, 16)}`}
              </a>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

function Log({ children, follow }: { children: ReactNode; follow: unknown }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => (ref.current ? containScroll(ref.current) : undefined), []);
  useEffect(() => {
    const log = ref.current;
    if (log) log.scrollTop = log.scrollHeight;
  }, [follow]);
  return (
    <div ref={ref} className="ziv-log" aria-live="polite">
      {children}
    </div>
  );
}

export const ChatPanel = forwardRef<HTMLTextAreaElement, Props>(function ChatPanel(props, inputRef) {
  const { chat, typing, offer } = props;
  const canClear = chat.items.length > 0 || chat.busy || props.hasAttachment;
  const retry = chat.failedText !== '' && chat.input === chat.failedText;
  const sendable = !chat.busy && (chat.input.trim() !== '' || props.hasAttachment);
  const onKeyDown = (event: React.KeyboardEvent<HTMLTextAreaElement>) => {
    if (isSendEnter(event)) {
      event.preventDefault();
      if (sendable) props.onSend(chat.input);
    }
  };
  return (
    <section className="ziv-panel" aria-label="和ziv的对话">
      <header className="ziv-panel-head" {...props.headHandlers}>
        <div>
          <strong>ziv</strong>
          <span>对话由重建服务的助手回答 · Lumora 自绘角色</span>
        </div>
        <button type="button" onClick={props.onClear} disabled={!canClear}>
          清空
        </button>
        <button type="button" className="ziv-close" aria-label="关闭对话" onClick={props.onClose}>
          ×
        </button>
      </header>
      <Log follow={`${chat.items.length}:${typing?.shown ?? 0}:${chat.busy}:${chat.items.at(-1)?.content.length}`}>
        {chat.items.length === 0 && <p className="ziv-empty">{EMPTY_TEXT}</p>}
        {chat.items.map((entry) => (
          <Entry key={entry.id} entry={entry} shown={typing?.id === entry.id ? typing.shown : undefined} />
        ))}
        {offer && (
          <div className="ziv-offer" role="group" aria-label="看看你的照片">
            <p>{offer.text}</p>
            <button type="button" onClick={offer.look}>给你看</button>
            <button type="button" onClick={offer.always}>以后直接看</button>
            <button type="button" onClick={offer.dismiss}>不用啦</button>
          </div>
        )}
        <ConfirmationCard />
        {chat.busy && chat.streaming === null && <p className="ziv-typing" aria-label="ziv正在输入"><i /><i /><i /></p>}
      </Log>
      {chat.items.length === 0 && (
        <div className="ziv-suggestions">
          {suggestions(props.hasRecentError, props.page).map((text) => (
            <button key={text} type="button" onClick={() => props.onSend(text)}>
              {text}
            </button>
          ))}
        </div>
      )}
      <ImageTray {...props.tray} />
      <div className="ziv-compose">
        <textarea
          ref={inputRef}
          rows={1}
          maxLength={1200}
          value={chat.input}
          placeholder="和ziv说点什么…"
          aria-label="给ziv的消息"
          onChange={(event) => props.onInput(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="ziv-send" disabled={!sendable} onClick={() => props.onSend(chat.input)}>
          {retry ? '重试发送' : '发送'}
        </button>
      </div>
      <footer className="ziv-foot">
        ziv 形象由 Lumora 绘制（<a href="/companion/whale/LICENSE.txt" target="_blank" rel="noopener noreferrer">许可</a>）· Canvas 2D 绘制 · 回答由助手自动生成，仅供参考，请勿发送密码或密钥
      </footer>
    </section>
  );
});
