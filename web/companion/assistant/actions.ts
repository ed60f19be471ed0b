// Runs the actions of one assistant reply, strictly one after another, each
// leaving a "↪ …" note in the chat. Risky steps stop the run behind a
// "确认操作" card. A reference resolved before a pause is checked again after it.
import { showConfirmation, type Confirmation } from './confirmation';
import { REPAIRS, isRepairFix, type RepairFix } from './repairs';
import { isTabId, TAB_LABELS, type TabId } from './tabs';
import { ticketCard, type TicketDraft } from './tickets';

export const ACTION_LIMIT = 5;
const CLICK_NAME_LIMIT = 18;

export type ScrollDirection = 'up' | 'down' | 'top' | 'bottom';

/** A control a reference names, as the runner needs to know it. */
export interface ActionTarget {
  element: Element;
  name: string;
  disabled: boolean;
  risky: boolean;
}

/** The page as the runner touches it; the browser's version is in action-page.ts. */
export interface ActionPage {
  resolve(ref: unknown): ActionTarget | null;
  click(target: ActionTarget): void;
  highlight(target: ActionTarget, reducedMotion: boolean): void;
  scroll(direction: ScrollDirection, reducedMotion: boolean): void;
  deliverPrompt(prompt: { prompt: string; pad?: unknown; strength?: unknown; note?: string }): boolean;
  repair(fix: RepairFix): Promise<string>;
  submitTicket(draft: TicketDraft, note: (text: string) => void): Promise<void>;
  sleep(ms: number): Promise<void>;
}

/** What the chat panel lends the runner. */
export interface ActionHost {
  note(text: string): void;
  navigate?: (page: TabId) => void;
  currentPage(): string;
  reducedMotion(): boolean;
  /** Moves the mascot (or the page) so the control is not covered; false when that failed. */
  uncover(element: Element, wait?: boolean): Promise<boolean>;
}

export interface ActionOutcome {
  /** Something visible happened on the page. */
  acted: boolean;
  /** A control stayed covered by the mascot; the panel should close and try again. */
  uncoverFailed: boolean;
}

type Step = 'next' | 'stop';

const SCROLL_NOTES: Record<ScrollDirection, string> = {
  up: '往上翻了一点',
  down: '往下翻了一点',
  top: '回到了顶部',
  bottom: '翻到了底部',
};

const isScrollDirection = (value: unknown): value is ScrollDirection => typeof value === 'string' && Object.hasOwn(SCROLL_NOTES, value);
const text = (value: unknown) => (typeof value === 'string' ? value : '');

export async function runActionsWith(actions: unknown, page: ActionPage, host: ActionHost): Promise<ActionOutcome> {
  const outcome: ActionOutcome = { acted: false, uncoverFailed: false };
  const list = Array.isArray(actions) ? actions.slice(0, ACTION_LIMIT) : [];
  const uncover = async (element: Element, wait = true) => {
    if (!(await host.uncover(element, wait))) outcome.uncoverFailed = true;
  };
  for (const action of list) {
    if (!action || typeof action !== 'object') continue;
    const step = await runAction(action as Record<string, unknown>, page, host, outcome, uncover);
    if (step === 'stop') break;
  }
  return outcome;
}

async function runAction(
  action: Record<string, unknown>,
  page: ActionPage,
  host: ActionHost,
  outcome: ActionOutcome,
  uncover: (element: Element, wait?: boolean) => Promise<void>,
): Promise<Step> {
  const type = text(action.type);
  if (type === 'edit_prompt') {
    outcome.acted ||= await deliverPrompt(action, page, host);
    return 'next';
  }
  if (type === 'repair') return runRepairAction(action.fix, page, host, outcome);
  if (type === 'ticket') {
    showConfirmation(ticketCard(action, page, host.note));
    return 'stop';
  }
  if (type === 'navigate') {
    if (!host.navigate || !isTabId(action.page)) return 'next';
    host.navigate(action.page);
    host.note(`↪ 已切换到「${TAB_LABELS[action.page]}」`);
    await page.sleep(500);
    return 'next';
  }
  if (type === 'scroll' && action.ref === undefined) {
    if (!isScrollDirection(action.direction)) return 'next';
    page.scroll(action.direction, host.reducedMotion());
    host.note(`↪ ${SCROLL_NOTES[action.direction]}`);
    outcome.acted = true;
    await page.sleep(350);
    return 'next';
  }
  if (action.ref !== undefined) return runOnControl(type, action.ref, page, host, outcome, uncover);
  return 'next';
}

async function deliverPrompt(action: Record<string, unknown>, page: ActionPage, host: ActionHost): Promise<boolean> {
  const note = text(action.note).trim();
  if (!page.deliverPrompt({ prompt: text(action.prompt), pad: action.pad, strength: action.strength, note })) {
    host.note('↪ 还没有可修的作品，先去「创作」显影一张，再让我写修图提示词。');
    return false;
  }
  if (host.currentPage() !== 'enhance' && host.navigate) {
    host.navigate('enhance');
    await page.sleep(500);
  }
  const pad = typeof action.pad === 'number' && action.pad > 0 ? `（含扩图 ${Math.round(100 * action.pad)}%）` : '';
  host.note(`↪ 已把修图提示词${note ? `「${note}」` : ''}写进修图框${pad}，检查后点「发送」`);
  return true;
}

async function runRepairAction(fix: unknown, page: ActionPage, host: ActionHost, outcome: ActionOutcome): Promise<Step> {
  if (!isRepairFix(fix)) return 'next';
  if (REPAIRS[fix].asksFirst) {
    showConfirmation(repairCard(fix, page, host.note));
    return 'stop';
  }
  host.note(`↪ ${await page.repair(fix)}`);
  outcome.acted = true;
  await page.sleep(300);
  return 'next';
}

export function repairCard(fix: RepairFix, page: Pick<ActionPage, 'repair'>, note: (text: string) => void): Confirmation {
  const { label } = REPAIRS[fix];
  return {
    kind: 'repair',
    question: `要执行「${label}」吗？`,
    details: [],
    confirmLabel: '执行',
    label,
    note,
    run: async () => note(`↪ ${await page.repair(fix)}`),
  };
}

async function runOnControl(
  type: string,
  ref: unknown,
  page: ActionPage,
  host: ActionHost,
  outcome: ActionOutcome,
  uncover: (element: Element, wait?: boolean) => Promise<void>,
): Promise<Step> {
  const target = page.resolve(ref);
  if (!target) {
    host.note('↪ 没找到要操作的位置，页面可能已经变了，可以再问ziv一次。');
    return 'next';
  }
  outcome.acted = true;
  const reduced = host.reducedMotion();
  page.highlight(target, reduced);
  if (type !== 'click') {
    host.note(`↪ 已标出「${target.name}」`);
    await uncover(target.element);
    return 'next';
  }
  if (target.disabled) {
    host.note(`↪「${target.name}」现在不可用，已帮你标出来。`);
    await uncover(target.element);
    return 'next';
  }
  if (target.risky) {
    showConfirmation(clickCard(ref, target.name, page, host.note));
    void uncover(target.element);
    return 'stop';
  }
  await page.sleep(reduced ? 80 : 420);
  const again = page.resolve(ref);
  if (!again || again.element !== target.element || again.disabled) {
    host.note('↪ 页面变化了，这一步没有执行。');
    return 'next';
  }
  page.click(again);
  host.note(`↪ 已点击「${again.name}」`);
  await page.sleep(450);
  return 'next';
}

export function clickCard(ref: unknown, name: string, page: Pick<ActionPage, 'resolve' | 'click'>, note: (text: string) => void): Confirmation {
  return {
    kind: 'click',
    question: `要我点击「${name.slice(0, CLICK_NAME_LIMIT)}」吗？这一步可能会上传、生成、删除或离开本页。`,
    details: [],
    confirmLabel: '确认点击',
    label: name,
    note,
    run: async () => {
      const target = page.resolve(ref);
      if (!target || target.disabled) return note(`↪「${name}」已经不在页面上或不可用了。`);
      page.click(target);
      note(`↪ 已点击「${target.name}」`);
    },
  };
}
