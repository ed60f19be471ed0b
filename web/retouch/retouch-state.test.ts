import { describe, expect, it } from 'vitest';
import { BASIC_PRESETS, COLOUR_MANAGEMENT, DEFAULT_TAIL, FILM_GROUPS, FILM_PRESETS, composePresetPrompt } from './presets';
import { CHAT_CAP, DEFAULT_STATE, readStoredState, retouchKey, storedValue, versionLabel, type ChatEntry } from './retouch-state';

const entry = (i: number): ChatEntry => ({ id: `e${i}`, at: i, role: i % 2 ? 'ai' : 'user', text: `t${i}` });

describe('stored retouch state', () => {
  it.each([
    ['unreadable JSON', '{oops', {}],
    ['an array', '[1,2]', {}],
    ['pad above the range', '{"pad":0.8}', { pad: 0 }],
    ['pad below the range', '{"pad":-0.1}', { pad: 0 }],
    ['pad as text', '{"pad":"0.2"}', { pad: 0 }],
    ['pad in range', '{"pad":0.25}', { pad: 0.25 }],
    ['an unknown resolution', '{"resolution":"4k"}', { resolution: '1k' }],
    ['resolution original', '{"resolution":"original"}', { resolution: 'original' }],
    ['an unknown strength', '{"strength":"strong"}', { strength: 'gentle' }],
    ['strength balanced', '{"strength":"balanced"}', { strength: 'balanced' }],
    ['history with non-texts', '{"history":["a",3,null,"b"]}', { history: ['a', 'b'] }],
    ['entries of other roles', '{"chat":[{"role":"system","text":"x"},{"role":"user","text":"y","id":"1","at":2},5]}', { chat: [{ role: 'user', text: 'y', id: '1', at: 2 }] }],
    ['running flags', '{"editing":true,"rerendering":true,"delivered":5}', { editing: false, rerendering: false, delivered: 0 }],
  ])('reads %s', (_name, text, expected) => {
    expect(readStoredState(text)).toEqual({ ...DEFAULT_STATE, ...expected });
  });

  it('keeps the last 300 entries, the last 40 requests each cut to 400 characters, and the first 4000 draft characters', () => {
    const state = {
      ...DEFAULT_STATE,
      chat: Array.from({ length: 350 }, (_, i) => entry(i)),
      history: Array.from({ length: 45 }, (_, i) => `${i}`.padEnd(500, 'x')),
      draft: 'd'.repeat(4100),
    };
    const read = readStoredState(storedValue(state));
    expect(read.chat).toHaveLength(CHAT_CAP);
    expect(read.chat[0].id).toBe('e50');
    expect(read.history).toHaveLength(40);
    expect(read.history[0]).toMatch(/^5x+$/);
    expect(read.history[0]).toHaveLength(400);
    expect(read.draft).toHaveLength(4000);
  });

  it('reads an edit stored as running as interrupted, since this page will never see its answer', () => {
    const text = JSON.stringify({ chat: [{ id: 'a', at: 1, role: 'user', text: '暖一点', pending: true }] });
    expect(readStoredState(text).chat).toEqual([{ id: 'a', at: 1, role: 'user', text: '暖一点', interrupted: true }]);
  });

  it('keys a work by its address without trailing slashes and its job', () => {
    expect(retouchKey({ backend_url: 'http://127.0.0.1:8000//', job_id: 'ab12' })).toBe('http://127.0.0.1:8000::ab12');
    expect(retouchKey(null)).toBe('');
  });

  it.each([
    ['original.jpg', '原图'],
    ['edit_b.jpg', '第 2 版'],
    ['edit_gone.jpg', '上一版'],
    ['', ''],
  ])('labels %s as "%s"', (name, label) => {
    expect(versionLabel(['edit_a.jpg', 'edit_b.jpg'], name)).toBe(label);
  });
});

describe('retouch presets', () => {
  it('offers nine basic presets and thirteen films in three groups', () => {
    expect(BASIC_PRESETS.map((p) => p.name)).toEqual(['自然补光', '日落暖调', '去噪修复', '浅景深人像', '高动态均衡', '柔和电影感', '清透日系', '克制扩图', '空间延展']);
    expect(FILM_GROUPS.map((g) => [g.name, g.presets.length])).toEqual([['富士', 6], ['理光 GR', 3], ['柯达与电影卷', 4]]);
    expect(new Set([...BASIC_PRESETS, ...FILM_PRESETS].map((p) => p.id)).size).toBe(22);
  });

  it('composes header, "· " lines, the colour sentence and the tail', () => {
    const prompt = composePresetPrompt({ header: '头：', lines: ['一；', '二。'], tail: DEFAULT_TAIL });
    expect(prompt).toBe(`头：\n· 一；\n· 二。\n${COLOUR_MANAGEMENT}${DEFAULT_TAIL}`);
  });

  it('leaves the tail off only the two outpainting presets, which carry their pad', () => {
    const padded = BASIC_PRESETS.filter((p) => p.pad > 0);
    expect(padded.map((p) => [p.name, p.pad, p.tail])).toEqual([['克制扩图', 0.15, ''], ['空间延展', 0.25, '']]);
    for (const preset of [...BASIC_PRESETS, ...FILM_PRESETS].filter((p) => p.pad === 0)) {
      expect(composePresetPrompt(preset).endsWith(DEFAULT_TAIL)).toBe(true);
    }
  });

  it('keeps every preset prompt word for word', () => {
    const prompts = Object.fromEntries([...BASIC_PRESETS, ...FILM_PRESETS].map((p) => [p.id, composePresetPrompt(p)]));
    expect(prompts).toMatchSnapshot();
  });

  it('heads each film with its film name', () => {
    const velvia = FILM_PRESETS.find((p) => p.name === 'Velvia')!;
    expect(composePresetPrompt(velvia).split('\n')[0]).toBe('把照片调成富士 Velvia 50 反转片的色彩风格：');
    expect(FILM_PRESETS.every((p) => p.pad === 0 && p.header.startsWith('把照片调成') && p.header.endsWith('的色彩风格：'))).toBe(true);
  });
});
