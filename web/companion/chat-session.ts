// One chat with the assistant: the entries, the input, one request at a time
// (a new send or clearing aborts the one before, and an aborted request
// never answers), and the failed text offered again as "重试发送".
import { IMAGE_ONLY_TEXT, INTERRUPTED, MESSAGE_LIMIT, readSources, requestMessages, type ChatEntry } from './chat';
import { isMood, type Mood } from './figure/whale-stage';

export interface AssistAnswer {
  reply?: unknown;
  mood?: unknown;
  actions?: unknown;
  sources?: unknown;
}

export interface Attachments {
  screen?: string;
  page_image?: string;
}

export interface Reply {
  entry: ChatEntry;
  mood: Mood;
  actions: unknown[];
}

export interface ChatDeps {
  ask(body: { messages: Array<{ role: string; content: string }>; context: unknown } & Attachments, signal: AbortSignal): Promise<AssistAnswer>;
  context(): unknown;
  /** The chat changed; the caller keeps it. */
  saved(items: ChatEntry[]): void;
}

export interface ChatState {
  items: ChatEntry[];
  input: string;
  busy: boolean;
  failedText: string;
}

export class ChatSession {
  private state: ChatState;
  private readonly listeners = new Set<() => void>();
  private controller: AbortController | null = null;
  private nextId: number;

  constructor(private readonly deps: ChatDeps, items: ChatEntry[] = []) {
    this.state = { items, input: '', busy: false, failedText: '' };
    this.nextId = items.reduce((max, item) => Math.max(max, item.id), 0) + 1;
  }

  get = () => this.state;

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  setInput(input: string): void {
    this.update({ input: input.slice(0, MESSAGE_LIMIT) });
  }

  /** Adds a page note (an action's result, an error) that is never sent. */
  note(content: string): ChatEntry {
    return this.append({ role: 'assistant', content, local: true });
  }

  /** Aborts any request and forgets the chat. */
  clear(): void {
    this.abort();
    this.update({ items: [], busy: false, failedText: '' });
    this.deps.saved([]);
  }

  abort(): void {
    this.controller?.abort();
    this.controller = null;
  }

  /**
   * Sends a message; resolves with the reply, with an error text after a
   * failure, or with null when nothing was sent or the request was aborted.
   */
  async send(rawText: string, attachments: Attachments = {}): Promise<Reply | { error: string } | null> {
    const hasImage = Boolean(attachments.screen || attachments.page_image);
    const text = rawText.trim() || (hasImage ? IMAGE_ONLY_TEXT : '');
    if (!text || this.state.busy) return null;
    this.append({ role: 'user', content: text.slice(0, MESSAGE_LIMIT) });
    this.update({ input: '', failedText: '', busy: true });
    this.abort();
    const controller = (this.controller = new AbortController());
    try {
      const answer = await this.deps.ask({ messages: requestMessages(this.state.items), context: this.deps.context(), ...attachments }, controller.signal);
      if (controller.signal.aborted) return null;
      const entry = this.append({ role: 'assistant', content: typeof answer.reply === 'string' ? answer.reply : '', sources: readSources(answer.sources) });
      return { entry, mood: isMood(answer.mood) ? answer.mood : 'neutral', actions: Array.isArray(answer.actions) ? answer.actions : [] };
    } catch (error) {
      if (controller.signal.aborted) return null;
      const message = (error instanceof Error && error.message) || INTERRUPTED;
      this.update({ input: this.state.input || text, failedText: text });
      this.note(message);
      return { error: message };
    } finally {
      if (this.controller === controller) {
        this.controller = null;
        this.update({ busy: false });
      }
    }
  }

  private append(entry: Omit<ChatEntry, 'id'>): ChatEntry {
    const full = { ...entry, id: this.nextId++ };
    this.update({ items: [...this.state.items, full] });
    this.deps.saved(this.state.items);
    return full;
  }

  private update(patch: Partial<ChatState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }
}
