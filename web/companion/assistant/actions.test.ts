import { beforeEach, describe, expect, it } from 'vitest';
import { runActionsWith, type ActionHost, type ActionPage, type ActionTarget } from './actions';
import { cancelPending, confirmPending, dropConfirmation, pendingConfirmation } from './confirmation';
import { isRiskyLink, isRiskyName } from './risk';

interface Control {
  name: string;
  disabled?: boolean;
  risky?: boolean;
}

/** A page of named controls; clicking one may remove it, as a page change would. */
function fakePage(controls: Record<string, Control>, options: { retouchReady?: boolean; vanishOnPause?: string } = {}) {
  const log: string[] = [];
  const elements = new Map(Object.keys(controls).map((ref) => [ref, { ref } as unknown as Element]));
  const page: ActionPage = {
    resolve(ref) {
      const control = typeof ref === 'string' ? controls[ref] : undefined;
      return control ? { element: elements.get(ref as string)!, name: control.name, disabled: !!control.disabled, risky: !!control.risky } : null;
    },
    click: (target: ActionTarget) => log.push(`click ${target.name}`),
    highlight: (target) => log.push(`highlight ${target.name}`),
    scroll: (direction) => log.push(`scroll ${direction}`),
    deliverPrompt: (prompt) => (log.push(`prompt ${prompt.prompt}`), options.retouchReady ?? true),
    repair: async (fix) => (log.push(`repair ${fix}`), `修好了 ${fix}`),
    submitTicket: async (draft, note) => (log.push(`ticket ${draft.title}`), note('↪ 工单已提交（编号 7），开发者会根据它排查和修复')),
    sleep: async () => {
      if (options.vanishOnPause) delete controls[options.vanishOnPause];
    },
  };
  const notes: string[] = [];
  const uncovered: Element[] = [];
  let current = 'studio';
  const host: ActionHost = {
    note: (text) => notes.push(text),
    navigate: (tab) => ((current = tab), log.push(`navigate ${tab}`)),
    currentPage: () => current,
    reducedMotion: () => false,
    uncover: async (element) => (uncovered.push(element), true),
  };
  return { page, host, log, notes, uncovered };
}

beforeEach(dropConfirmation);

describe('running a reply\'s actions', () => {
  it('runs only the first five of seven', async () => {
    const { page, host, log, notes } = fakePage({});
    const scrolls = Array.from({ length: 7 }, () => ({ type: 'scroll', direction: 'down' }));
    const outcome = await runActionsWith(scrolls, page, host);
    expect(log).toEqual(Array(5).fill('scroll down'));
    expect(notes).toEqual(Array(5).fill('↪ 往下翻了一点'));
    expect(outcome).toEqual({ acted: true, uncoverFailed: false });
  });

  it('navigates without counting it as acting, and skips unknown tabs', async () => {
    const { page, host, notes } = fakePage({});
    const outcome = await runActionsWith([{ type: 'navigate', page: 'gallery' }, { type: 'navigate', page: 'settings' }], page, host);
    expect(notes).toEqual(['↪ 已切换到「作品库」']);
    expect(outcome.acted).toBe(false);
  });

  it('clicks a harmless control after highlighting it, and only highlights for other types', async () => {
    const { page, host, log, notes, uncovered } = fakePage({ c1: { name: '查看' }, h1: { name: '我的作品' } });
    await runActionsWith([{ type: 'highlight', ref: 'h1' }, { type: 'click', ref: 'c1' }], page, host);
    expect(log).toEqual(['highlight 我的作品', 'highlight 查看', 'click 查看']);
    expect(notes).toEqual(['↪ 已标出「我的作品」', '↪ 已点击「查看」']);
    expect(uncovered).toHaveLength(1);
  });

  it('marks a disabled control instead of clicking it', async () => {
    const { page, host, log, notes } = fakePage({ c1: { name: '开始显影', disabled: true } });
    await runActionsWith([{ type: 'click', ref: 'c1' }], page, host);
    expect(log).toEqual(['highlight 开始显影']);
    expect(notes).toEqual(['↪「开始显影」现在不可用，已帮你标出来。']);
  });

  it('does not click a control that went away during the pause', async () => {
    const { page, host, log, notes } = fakePage({ c1: { name: '查看' } }, { vanishOnPause: 'c1' });
    await runActionsWith([{ type: 'click', ref: 'c1' }], page, host);
    expect(log).toEqual(['highlight 查看']);
    expect(notes).toEqual(['↪ 页面变化了，这一步没有执行。']);
  });

  it('notes a reference that names nothing and goes on', async () => {
    const { page, host, notes } = fakePage({});
    await runActionsWith([{ type: 'click', ref: 'c9' }, { type: 'scroll', direction: 'top' }], page, host);
    expect(notes).toEqual(['↪ 没找到要操作的位置，页面可能已经变了，可以再问ziv一次。', '↪ 回到了顶部']);
  });

  it('stops at a risky click until "确认点击", then clicks', async () => {
    const { page, host, log, notes } = fakePage({ c1: { name: '删除作品', risky: true } });
    await runActionsWith([{ type: 'click', ref: 'c1' }, { type: 'scroll', direction: 'top' }], page, host);
    expect(log).toEqual(['highlight 删除作品']);
    const card = pendingConfirmation();
    expect(card).toMatchObject({ kind: 'click', confirmLabel: '确认点击', question: '要我点击「删除作品」吗？这一步可能会上传、生成、删除或离开本页。' });
    await confirmPending();
    expect(log).toEqual(['highlight 删除作品', 'click 删除作品']);
    expect(notes).toEqual(['↪ 已点击「删除作品」']);
    expect(pendingConfirmation()).toBeNull();
  });

  it('notes a cancelled step and a confirmed control that has gone', async () => {
    const controls: Record<string, Control> = { c1: { name: '导出视频', risky: true } };
    const { page, host, notes, log } = fakePage(controls);
    await runActionsWith([{ type: 'click', ref: 'c1' }], page, host);
    cancelPending();
    await runActionsWith([{ type: 'click', ref: 'c1' }], page, host);
    delete controls.c1;
    await confirmPending();
    expect(notes).toEqual(['↪ 已取消「导出视频」', '↪「导出视频」已经不在页面上或不可用了。']);
    expect(log.filter((entry) => entry.startsWith('click'))).toEqual([]);
  });

  it('runs plain repairs at once and asks before the others', async () => {
    const { page, host, log, notes } = fakePage({});
    await runActionsWith([{ type: 'repair', fix: 'world_relay' }, { type: 'repair', fix: 'nonsense' }, { type: 'repair', fix: 'reload_page' }, { type: 'scroll', direction: 'up' }], page, host);
    expect(log).toEqual(['repair world_relay']);
    expect(pendingConfirmation()).toMatchObject({ kind: 'repair', question: '要执行「重新载入页面」吗？', confirmLabel: '执行' });
    await confirmPending();
    expect(notes).toEqual(['↪ 修好了 world_relay', '↪ 修好了 reload_page']);
  });

  it('proposes a ticket on a card and files it when confirmed', async () => {
    const { page, host, log, notes } = fakePage({});
    await runActionsWith([{ type: 'ticket', title: '场景打不开', actual: 'x'.repeat(200) }, { type: 'scroll', direction: 'up' }], page, host);
    const card = pendingConfirmation()!;
    expect(card.question).toBe('场景打不开');
    expect(card.details[0]).toBe('x'.repeat(120));
    expect(log).toEqual([]);
    await confirmPending();
    expect(log).toEqual(['ticket 场景打不开']);
    expect(notes).toEqual(['↪ 工单已提交（编号 7），开发者会根据它排查和修复']);
  });

  it.each([
    [{ note: '胶片感', pad: 0.25 }, true, '↪ 已把修图提示词「胶片感」写进修图框（含扩图 25%），检查后点「发送」'],
    [{}, true, '↪ 已把修图提示词写进修图框，检查后点「发送」'],
    [{ note: '胶片感' }, false, '↪ 还没有可修的作品，先去「创作」显影一张，再让我写修图提示词。'],
  ])('writes a retouch prompt %o (work open: %s)', async (fields, retouchReady, note) => {
    const { page, host, log, notes } = fakePage({}, { retouchReady });
    const outcome = await runActionsWith([{ type: 'edit_prompt', prompt: '暖色调', ...fields }], page, host);
    expect(notes).toEqual([note]);
    expect(outcome.acted).toBe(retouchReady);
    expect(log.includes('navigate enhance')).toBe(retouchReady);
  });

  it('reports a control the mascot could not uncover', async () => {
    const { page, host } = fakePage({ c1: { name: '查看' } });
    const outcome = await runActionsWith([{ type: 'highlight', ref: 'c1' }], page, { ...host, uncover: async () => false });
    expect(outcome).toEqual({ acted: true, uncoverFailed: true });
  });
});

describe('risky controls', () => {
  it.each([
    ['删除作品', true], ['清空对话', true], ['选择照片', true], ['选择文件', true], ['选择画质', false],
    ['开始显影', true], ['重新渲染成 3D', true], ['导出视频', true], ['取消任务', true], ['取消', false],
    ['查看', false], ['工作室', false], ['展开详情', false],
  ])('%s → %s', (name, risky) => {
    expect(isRiskyName(name)).toBe(risky);
  });

  const origin = 'http://127.0.0.1:8000';
  it.each([
    ['/gallery', '', false, false],
    ['#top', '', false, false],
    ['/gallery', '_blank', false, true],
    ['/scene.ply', '', true, true],
    ['https://elsewhere.test/', '', false, true],
    ['http://[bad', '', false, true],
  ])('link %s target %s download %s → %s', (href, target, download, risky) => {
    expect(isRiskyLink(href, target, download, origin)).toBe(risky);
  });
});
