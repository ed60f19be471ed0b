import { describe, expect, it } from 'vitest';
import { dropConfirmation, pendingConfirmation } from './confirmation';
import { runRepairWith, type RepairFix, type RepairServices } from './repairs';
import type { RenderChoice, RenderTier } from '../../shared/tiers/render-choice';
import { ticketBody, ticketSubmitter, type TicketContext } from './tickets';

function services(choice: RenderChoice, autoTier: RenderTier = 'high', cacheDeletes = true) {
  const calls: string[] = [];
  const fake: RepairServices = {
    dispatch: (name) => calls.push(`event ${name}`),
    forceWorldRelay: () => calls.push('relay'),
    deleteWorldCache: async () => (calls.push('delete cache'), cacheDeletes),
    renderChoice: () => choice,
    setRenderChoice: (next) => calls.push(`choice ${next}`),
    autoTier: () => autoTier,
    reloadSoon: () => calls.push('reload'),
  };
  return { fake, calls };
}

describe('repairs', () => {
  it.each<[RepairFix, RenderChoice, RenderTier, boolean, string, string[]]>([
    ['quality_down', 'ultra', 'high', true, '画质已从「极致」降到「高」，随时可以在画质菜单改回', ['choice high']],
    ['quality_down', 'auto', 'mid', true, '画质已从「均衡」降到「流畅」，随时可以在画质菜单改回', ['choice low']],
    ['quality_down', 'low', 'high', true, '画质已经是最低的「流畅」', []],
    ['quality_down', 'auto', 'low', true, '画质已经是最低的「流畅」', []],
    ['quality_auto', 'low', 'high', true, '画质已恢复自动', ['choice auto']],
    ['refresh_scene', 'auto', 'high', true, '已重新获取作品链接，场景正在重新载入', ['event nelva-repair-scene']],
    ['open_check', 'auto', 'high', true, '已打开自检面板', ['event nelva-open-check']],
    ['world_relay', 'auto', 'high', true, '世界文件已改走本站中转，重新点「走进世界」即可', ['relay']],
    ['clear_world_cache', 'auto', 'high', true, '已清除缓存的世界文件，下次进入会重新下载', ['delete cache']],
    ['clear_world_cache', 'auto', 'high', false, '这个浏览器不允许清理缓存，可以换个浏览器试试', ['delete cache']],
    ['reload_page', 'auto', 'high', true, '正在重新载入页面', ['reload']],
  ])('%s from %s (auto %s, cache deletable %s)', async (fix, choice, autoTier, deletes, result, effects) => {
    const { fake, calls } = services(choice, autoTier, deletes);
    expect(await runRepairWith(fix, fake)).toBe(result);
    expect(calls).toEqual(effects);
  });
});

describe('tickets', () => {
  const context: TicketContext = {
    page: 'studio',
    errors: ['场景文件下载失败'],
    conversation: [
      ...Array.from({ length: 9 }, (_, i) => ({ role: i % 2 ? 'assistant' : 'user', content: `第${i}句` })),
      { role: 'assistant', content: '长'.repeat(700) },
    ],
    userAgent: 'UA',
    diagnostics: { 网络: '在线' },
  };

  it('carries the draft, the last user message, the page, errors, diagnostics and the last 8 chat entries', () => {
    const body = ticketBody({ title: '打不开', severity: 'high' }, context);
    expect(body).toMatchObject({ title: '打不开', severity: 'high', user_note: '第8句', page: 'studio', ua: 'UA', errors: ['场景文件下载失败'], diagnostics: { 网络: '在线' } });
    const conversation = body.conversation as Array<{ content: string }>;
    expect(conversation).toHaveLength(8);
    expect(conversation[0].content).toBe('第2句');
    expect(conversation[7].content).toHaveLength(600);
  });

  it('answers with the ticket number, or keeps the card for another try', async () => {
    dropConfirmation();
    const notes: string[] = [];
    let fail = true;
    const submitter = ticketSubmitter(async () => {
      if (fail) throw new Error('服务暂时不可用。');
      return { ticket: 12 };
    }, () => context);
    await submitter.submitTicket({ title: '打不开' }, (text) => notes.push(text));
    expect(notes).toEqual(['↪ 工单没有提交成功：服务暂时不可用。草稿已保留，可以再提交一次。']);
    const card = pendingConfirmation()!;
    expect(card).toMatchObject({ kind: 'ticket', question: '打不开', confirmLabel: '提交工单' });
    fail = false;
    await card.run();
    expect(notes[1]).toBe('↪ 工单已提交（编号 12），开发者会根据它排查和修复');
  });

  it('sends one ticket at a time', async () => {
    let release = () => {};
    let sent = 0;
    const submitter = ticketSubmitter(() => {
      sent++;
      return new Promise((resolve) => (release = () => resolve({ ticket: 1 })));
    }, () => context);
    const first = submitter.submitTicket({ title: 'a' }, () => {});
    await submitter.submitTicket({ title: 'a' }, () => {});
    release();
    await first;
    expect(sent).toBe(1);
  });
});
