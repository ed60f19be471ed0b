// Problem tickets the assistant proposes: the card the user confirms, the
// report body (no photos, no work files, no credentials) and its submission,
// one at a time.
import { TICKET_PRIVACY_NOTE, showConfirmation, type Confirmation } from './confirmation';

const TICKET_FIELDS = ['title', 'summary', 'steps', 'expected', 'actual', 'tried', 'severity', 'category'] as const;
const SUMMARY_LIMIT = 120;
const USER_NOTE_LIMIT = 1200;
const CONVERSATION_ENTRIES = 8;
const CONVERSATION_ENTRY_LIMIT = 600;

export type TicketDraft = Partial<Record<(typeof TICKET_FIELDS)[number], string>>;

/** What the chat adds to a ticket when it is sent. */
export interface ChatTicketContext {
  page: string;
  /** Page errors of the last 15 minutes. */
  errors: string[];
  /** The chat, oldest first, without the page's own notes. */
  conversation: Array<{ role: string; content: string }>;
}

export interface TicketContext extends ChatTicketContext {
  userAgent: string;
  diagnostics: Record<string, string>;
}

export function ticketDraft(action: Record<string, unknown>): TicketDraft {
  const draft: TicketDraft = {};
  for (const field of TICKET_FIELDS) {
    const value = action[field];
    if (typeof value === 'string' && value.trim()) draft[field] = value.trim();
  }
  return draft;
}

export function ticketBody(draft: TicketDraft, context: TicketContext): Record<string, unknown> {
  const lastUserMessage = [...context.conversation].reverse().find((entry) => entry.role === 'user')?.content ?? '';
  return {
    ...draft,
    user_note: lastUserMessage.slice(0, USER_NOTE_LIMIT),
    page: context.page,
    ua: context.userAgent,
    errors: context.errors,
    diagnostics: context.diagnostics,
    conversation: context.conversation
      .slice(-CONVERSATION_ENTRIES)
      .map(({ role, content }) => ({ role, content: content.slice(0, CONVERSATION_ENTRY_LIMIT) })),
  };
}

export type SendReport = (body: Record<string, unknown>) => Promise<{ ticket: string | number }>;

const title = (draft: TicketDraft) => draft.title || '问题反馈';

export function ticketCard(
  action: Record<string, unknown> | TicketDraft,
  submitter: { submitTicket(draft: TicketDraft, note: (text: string) => void): Promise<void> },
  note: (text: string) => void,
): Confirmation {
  const draft = ticketDraft(action as Record<string, unknown>);
  return {
    kind: 'ticket',
    question: title(draft),
    details: [(draft.summary || draft.actual || '').slice(0, SUMMARY_LIMIT), TICKET_PRIVACY_NOTE],
    confirmLabel: '提交工单',
    label: '提交工单',
    note,
    run: () => submitter.submitTicket(draft, note),
  };
}

const failureText = (error: unknown) => {
  const message = error instanceof Error && error.message ? error.message : '网络连接中断';
  return message.replace(/[。.]$/, '');
};

/** Sends tickets one at a time; a failed one brings its card back for another try. */
export function ticketSubmitter(send: SendReport, context: () => TicketContext) {
  let sending = false;
  const submitter = {
    async submitTicket(draft: TicketDraft, note: (text: string) => void): Promise<void> {
      if (sending) return;
      sending = true;
      try {
        const { ticket } = await send(ticketBody(draft, context()));
        note(`↪ 工单已提交（编号 ${ticket}），开发者会根据它排查和修复`);
      } catch (error) {
        note(`↪ 工单没有提交成功：${failureText(error)}。草稿已保留，可以再提交一次。`);
        showConfirmation(ticketCard(draft, submitter, note));
      } finally {
        sending = false;
      }
    },
  };
  return submitter;
}

