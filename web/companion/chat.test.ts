import { afterEach, describe, expect, it } from 'vitest';
import { alertText, errorBubbleText, readSources, recentErrors, replyBubbleMs, requestMessages, suggestions, typingStep, type ChatEntry } from './chat';
import { ChatSession, type AssistAnswer, type ChatDeps } from './chat-session';
import { defaultPlace, readChat, readPlace, readSessionFlags, setSessionFlag, writeChat, writePlace } from './storage';

const entry = (id: number, role: ChatEntry['role'], local = false): ChatEntry => ({ id, role, content: `m${id}`, local });

describe('chat rules', () => {
  it('sends the last twelve entries that are not page notes', () => {
    const items = Array.from({ length: 20 }, (_, i) => entry(i, i % 2 ? 'assistant' : 'user', i % 5 === 0));
    const sent = requestMessages(items);
    expect(sent).toHaveLength(12);
    expect(sent.map((m) => m.content)).not.toContain('m15');
    expect(sent.at(-1)).toEqual({ role: 'assistant', content: 'm19' });
  });

  it('keeps up to six web links as sources', () => {
    const links = Array.from({ length: 8 }, (_, i) => ({ url: `https://a.example/${i}`, title: 't', site: 's' }));
    expect(readSources([{ url: 'javascript:alert(1)' }, { url: 'ftp://x' }, null, ...links])).toHaveLength(6);
    expect(readSources('x')).toEqual([]);
  });

  it('keeps the last five errors of the last fifteen minutes', () => {
    const errors = [{ text: 'old', time: 0 }, ...Array.from({ length: 7 }, (_, i) => ({ text: `e${i}`, time: 1_000_000 + i }))];
    expect(recentErrors(errors, 1_000_010)).toEqual(['e2', 'e3', 'e4', 'e5', 'e6']);
    expect(recentErrors([{ text: 'old', time: 0 }], 900_001)).toEqual([]);
  });

  it.each([
    [0, 9000],
    [100, 21_000],
    [1000, 90_000],
  ])('a reply of %i characters stays %i ms in the bubble', (length, ms) => {
    expect(replyBubbleMs(length)).toBe(ms);
  });

  it.each([
    [10, 2],
    [660, 2],
    [661, 3],
    [3300, 10],
  ])('a reply of %i characters types %i at a time', (length, step) => {
    expect(typingStep(length)).toBe(step);
  });

  it('cleans alert texts before keeping them', () => {
    const token = 'a'.repeat(40);
    expect(alertText(`  上传失败：\n see https://x.example/p?sig=abc  job ${token} `)).toBe('上传失败： see https://x.example/p job …');
    expect(alertText('字'.repeat(400))).toHaveLength(300);
    expect(errorBubbleText('一'.repeat(30))).toBe(`呜…页面说「${'一'.repeat(28)}…」。要我帮你看看吗？`);
  });

  it('suggests at most three things, the error and retouch ones only when they fit', () => {
    expect(suggestions(true, 'enhance')).toEqual(['刚才的报错是什么意思？', '帮我写一条修图提示词', '带我去作品库看看']);
    expect(suggestions(false, 'home')).toEqual(['带我去作品库看看', '什么样的照片效果最好？', '为什么转太大角度会穿帮？']);
  });
});

/** An assistant whose answers the test hands out one by one. */
function scriptedAssistant() {
  const calls: Array<{ body: Parameters<ChatDeps['ask']>[0]; signal: AbortSignal; text(soFar: string): void; answer(a: AssistAnswer): void; fail(e: Error): void }> = [];
  const saves: ChatEntry[][] = [];
  const deps: ChatDeps = {
    ask: (body, signal, onText) =>
      new Promise((resolve, reject) => {
        calls.push({ body, signal, text: onText, answer: resolve, fail: reject });
        signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      }),
    context: () => ({ page: 'home' }),
    saved: (items) => void saves.push(items),
  };
  return { calls, saves, session: new ChatSession(deps) };
}

describe('chat session', () => {
  it('answers with the reply, its mood and actions, and refuses a second send while waiting', async () => {
    const { calls, session } = scriptedAssistant();
    const sent = session.send('  带我去作品库  ');
    expect(await session.send('again')).toBeNull();
    expect(session.get().busy).toBe(true);
    calls[0].answer({ reply: '好的', mood: 'happy', actions: [{ type: 'navigate', page: 'gallery' }] });
    const reply = await sent;
    expect(reply).toMatchObject({ mood: 'happy', actions: [{ type: 'navigate' }], entry: { role: 'assistant', content: '好的' } });
    expect(calls[0].body.messages).toEqual([{ role: 'user', content: '带我去作品库' }]);
    expect(session.get().busy).toBe(false);
  });

  it('ignores a reply that arrives after the chat was cleared', async () => {
    const { calls, session } = scriptedAssistant();
    const sent = session.send('你好');
    session.clear();
    calls[0].answer({ reply: 'late' });
    expect(await sent).toBeNull();
    expect(session.get().items).toEqual([]);
  });

  it('puts a failed text back for "重试发送" and notes the failure', async () => {
    const { calls, session } = scriptedAssistant();
    const sent = session.send('为什么失败');
    calls[0].fail(new Error(''));
    expect(await sent).toEqual({ error: '回复中断，请恢复网络后重试。' });
    expect(session.get()).toMatchObject({ input: '为什么失败', failedText: '为什么失败', busy: false });
    expect(session.get().items.at(-1)).toMatchObject({ local: true, content: '回复中断，请恢复网络后重试。' });
    // the note is never sent with the retry
    const retry = session.send(session.get().input);
    expect(calls[1].body.messages.map((m) => m.content)).toEqual(['为什么失败', '为什么失败']);
    calls[1].answer({ reply: 'ok', mood: 'nonsense' });
    expect(await retry).toMatchObject({ mood: 'neutral' });
  });

  it('grows a streaming reply in its entry, then takes the whole answer; a stream that fails or is cleared leaves no entry', async () => {
    const { calls, saves, session } = scriptedAssistant();
    const started: ChatEntry[] = [];
    const sent = session.send('作品在哪', {}, (entry) => started.push(entry));
    calls[0].text('去');
    calls[0].text('去作品库');
    const growing = session.get();
    expect(growing).toMatchObject({ busy: true, streaming: started[0].id });
    expect(growing.items.at(-1)).toMatchObject({ id: started[0].id, role: 'assistant', content: '去作品库' });
    expect(started).toHaveLength(1);
    calls[0].answer({ reply: '去作品库看看', mood: 'happy', sources: [{ url: 'https://example.com', title: 't', site: 's' }] });
    expect(await sent).toMatchObject({ mood: 'happy', entry: { id: started[0].id, content: '去作品库看看' } });
    expect(session.get()).toMatchObject({ busy: false, streaming: null });
    expect(session.get().items.map((item) => item.content)).toEqual(['作品在哪', '去作品库看看']);
    // the partial reply was never stored; the whole one is
    expect(saves.flat().filter((item) => item.content === '去作品库')).toEqual([]);
    expect(saves.at(-1)?.at(-1)).toMatchObject({ content: '去作品库看看', sources: [{ url: 'https://example.com' }] });

    const failing = session.send('再说说');
    calls[1].text('我想');
    calls[1].fail(new Error('对话模型服务当前繁忙，请稍后重试。'));
    expect(await failing).toEqual({ error: '对话模型服务当前繁忙，请稍后重试。' });
    expect(session.get().items.map((item) => item.content).slice(-2)).toEqual(['再说说', '对话模型服务当前繁忙，请稍后重试。']);

    const cleared = session.send('讲个故事');
    calls[2].text('从前');
    session.clear();
    expect(await cleared).toBeNull();
    expect(session.get()).toMatchObject({ items: [], streaming: null, busy: false });
  });

  it('sends an image alone with a question of its own, and nothing for empty text', async () => {
    const { calls, session } = scriptedAssistant();
    expect(await session.send('   ')).toBeNull();
    void session.send('', { screen: 'data:image/jpeg;base64,xx' });
    expect(calls[0].body).toMatchObject({ screen: 'data:image/jpeg;base64,xx', messages: [{ content: '请看看我附上的图片，帮我解释画面内容。' }] });
  });
});

describe('storage', () => {
  const stores = ['localStorage', 'sessionStorage'] as const;
  afterEach(() => stores.forEach((name) => delete (globalThis as Record<string, unknown>)[name]));

  function memoryStorage(initial: Record<string, string> = {}): Storage {
    const data = new Map(Object.entries(initial));
    return {
      getItem: (k) => data.get(k) ?? null,
      setItem: (k, v) => void data.set(k, v),
      removeItem: (k) => void data.delete(k),
      clear: () => data.clear(),
      key: () => null,
      get length() {
        return data.size;
      },
    };
  }

  it('merges stored values over the defaults and ignores unreadable ones', () => {
    globalThis.localStorage = memoryStorage({ 'nelva-companion-v1': '{"right":40,"bottom":"x","extra":1}' });
    expect(readPlace(defaultPlace(false, false))).toEqual({ right: 40, bottom: 16, collapsed: false });
    localStorage.setItem('nelva-companion-v1', '{broken');
    expect(readPlace(defaultPlace(true, false))).toEqual({ right: 18, bottom: 16, collapsed: true });
    writePlace({ right: 50, bottom: 60, collapsed: true });
    expect(readPlace(defaultPlace(false, false))).toEqual({ right: 50, bottom: 60, collapsed: true });
  });

  it('keeps the last thirty entries and the session flags for the browser session', () => {
    globalThis.sessionStorage = memoryStorage();
    writeChat(Array.from({ length: 40 }, (_, i) => entry(i, 'user')));
    expect(readChat().map((item) => item.id)).toEqual(Array.from({ length: 30 }, (_, i) => i + 10));
    setSessionFlag('greeted');
    setSessionFlag('working');
    expect(readSessionFlags()).toEqual({ working: true, greeted: true });
  });

  it('falls back to defaults when storage throws', () => {
    Object.defineProperty(globalThis, 'sessionStorage', { configurable: true, get: () => { throw new Error('denied'); } });
    expect(readSessionFlags()).toEqual({ working: false, greeted: false });
    expect(() => setSessionFlag('greeted')).not.toThrow();
    expect(readChat()).toEqual([]);
  });
});
