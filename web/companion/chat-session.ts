// One chat with the assistant: the entries, the input, one request at a time
// (a new send or clearing aborts the one before, and an aborted request
// never answers), the reply growing in its entry while it streams in, and
// the failed text offered again as "重试发送".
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
  /** `onText` gets the reply text so far while it streams in. */
  ask(
    body: { messages: Array<{ role: string; content: string }>; context: unknown } & Attachments,
    signal: AbortSignal,
    onText: (textSoFar: string) => void,
  ): Promise<AssistAnswer>;
  context(): unknown;
  /** The chat changed; the caller keeps it. */
  saved(items: ChatEntry[]): void;
}

export interface ChatState {
  items: ChatEntry[];
  input: string;
  busy: boolean;
  failedText: string;
  /** The entry of a reply still streaming in. */
  streaming: number | null;
}

export class ChatSession {
  private state: ChatState;
  private readonly listeners = new Set<() => void>();
  private controller: AbortController | null = null;
  private nextId: number;

  constructor(private readonly deps: ChatDeps, items: ChatEntry[] = []) {
    this.state = { items, input: '', busy: false, failedText: '', streaming: null };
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
   * `started` hears of the reply's entry when its first words arrive; a
   * reply that fails or is aborted on its way takes its entry away again.
   */
  async send(rawText: string, attachments: Attachments = {}, started?: (entry: ChatEntry) => void): Promise<Reply | { error: string } | null> {
    const hasImage = Boolean(attachments.screen || attachments.page_image);
    const text = rawText.trim() || (hasImage ? IMAGE_ONLY_TEXT : '');
    if (!text || this.state.busy) return null;
    this.append({ role: 'user', content: text.slice(0, MESSAGE_LIMIT) });
    this.update({ input: '', failedText: '', busy: true });
    this.abort();
    const controller = (this.controller = new AbortController());
    let streamed: number | null = null;
    const onText = (textSoFar: string) => {
      if (controller.signal.aborted) return;
      if (streamed !== null) {
        this.rewrite(streamed, { content: textSoFar });
        return;
      }
      const entry = this.append({ role: 'assistant', content: textSoFar }, false);
      streamed = entry.id;
      this.update({ streaming: entry.id });
      started?.(entry);
    };
    try {
      const answer = await this.deps.ask({ messages: requestMessages(this.state.items), context: this.deps.context(), ...attachments }, controller.signal, onText);
      if (controller.signal.aborted) return this.drop(streamed);
      const reply = { content: typeof answer.reply === 'string' ? answer.reply : '', sources: readSources(answer.sources) };
      const entry = streamed !== null ? this.rewrite(streamed, reply) : this.append({ role: 'assistant', ...reply }, false);
      this.deps.saved(this.state.items);
      return { entry, mood: isMood(answer.mood) ? answer.mood : 'neutral', actions: Array.isArray(answer.actions) ? answer.actions : [] };
    } catch (error) {
      this.drop(streamed);
      if (controller.signal.aborted) return null;
      const message = (error instanceof Error && error.message) || INTERRUPTED;
      this.update({ input: this.state.input || text, failedText: text });
      this.note(message);
      return { error: message };
    } finally {
      if (streamed !== null && this.state.streaming === streamed) this.update({ streaming: null });
      if (this.controller === controller) {
        this.controller = null;
        this.update({ busy: false });
      }
    }
  }

  private append(entry: Omit<ChatEntry, 'id'>, save = true): ChatEntry {
    const full = { ...entry, id: this.nextId++ };
    this.update({ items: [...this.state.items, full] });
    if (save) this.deps.saved(this.state.items);
    return full;
  }

  /** Changes an entry in place and returns it as changed. */
  private rewrite(id: number, patch: Partial<ChatEntry>): ChatEntry {
    const items = this.state.items.map((item) => (item.id === id ? { ...item, ...patch } : item));
    this.update({ items });
    return items.find((item) => item.id === id) ?? { id, role: 'assistant', content: '', ...patch };
  }

  /** Takes away the entry of a reply that never completed; always null. */
  private drop(id: number | null): null {
    if (id !== null && this.state.items.some((item) => item.id === id)) {
      this.update({ items: this.state.items.filter((item) => item.id !== id) });
    }
    return null;
  }

  private update(patch: Partial<ChatState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }
}
