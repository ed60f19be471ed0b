// The chat's rules as plain functions: entries and what of them is sent, the
// page errors kept for the context, bubble timing and the typing-out pace.

export interface Source {
  url: string;
  title: string;
  site: string;
}

export interface ChatEntry {
  id: number;
  role: 'user' | 'assistant';
  content: string;
  /** Written by the page itself (action notes, errors); never sent. */
  local?: boolean;
  sources?: Source[];
}

export interface PageError {
  text: string;
  time: number;
}

export const MESSAGE_LIMIT = 1200;
export const SENT_MESSAGES = 12;
export const ERROR_WINDOW_MS = 900_000;
export const INTERRUPTED = '回复中断，请恢复网络后重试。';
export const IMAGE_ONLY_TEXT = '请看看我附上的图片，帮我解释画面内容。';

/** The last twelve entries the assistant may see, as chat turns. */
export function requestMessages(items: ChatEntry[]): Array<{ role: string; content: string }> {
  return items
    .filter((item) => !item.local)
    .slice(-SENT_MESSAGES)
    .map(({ role, content }) => ({ role, content }));
}

/** Up to six links with a web address. */
export function readSources(value: unknown): Source[] {
  if (!Array.isArray(value)) return [];
  const text = (field: unknown) => (typeof field === 'string' ? field : '');
  return value
    .filter((item): item is Record<string, unknown> => typeof item === 'object' && item !== null)
    .map((item) => ({ url: text(item.url), title: text(item.title), site: text(item.site) }))
    .filter((source) => /^https?:\/\//i.test(source.url))
    .slice(0, 6);
}

/** Texts of the last five page errors of the last fifteen minutes. */
export function recentErrors(errors: PageError[], now: number, limit = 5): string[] {
  return errors.filter((error) => now - error.time <= ERROR_WINDOW_MS).slice(-limit).map((error) => error.text);
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(high, value));

export const REPLY_BUBBLE_MAX_MS = 90_000;

/** How long a reply stays in the bubble: longer for longer replies. */
export const replyBubbleMs = (length: number) => clamp(5000 + 160 * length, 9000, REPLY_BUBBLE_MAX_MS);

/** Characters added to the shown part of a reply every 45 ms. */
export const typingStep = (length: number) => Math.max(2, Math.ceil(length / 330));
export const TYPING_MS = 45;

/**
 * An alert's text as the mascot keeps it: whitespace collapsed, web
 * addresses without their query, long tokens shortened, at most 300 characters.
 */
export function alertText(raw: string): string {
  return raw
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/(https?:\/\/[^\s?#]*)[?#]\S*/gi, '$1')
    .replace(/[A-Za-z0-9_-]{40,}/g, '…')
    .slice(0, 300);
}

export function errorBubbleText(text: string): string {
  const short = [...text].length > 28 ? `${[...text].slice(0, 28).join('')}…` : text;
  return `呜…页面说「${short}」。要我帮你看看吗？`;
}

export const errorQuestion = (text: string) => `页面提示：「${text}」。这是怎么回事？我该怎么办？`;

export function suggestions(hasRecentError: boolean, page: string): string[] {
  return [
    hasRecentError && '刚才的报错是什么意思？',
    page === 'enhance' && '帮我写一条修图提示词',
    '带我去作品库看看',
    '什么样的照片效果最好？',
    '为什么转太大角度会穿帮？',
  ]
    .filter((item): item is string => typeof item === 'string')
    .slice(0, 3);
}
