// The one pending "确认操作" card: a click, repair or ticket the user must
// confirm. A new card replaces the old; a new message or closing the panel
// drops it.
import { useSyncExternalStore } from 'react';

export interface Confirmation {
  kind: 'click' | 'repair' | 'ticket';
  /** What the card asks; for a ticket, its title. */
  question: string;
  /** Further lines of a ticket card. */
  details: string[];
  confirmLabel: string;
  /** Names the step in the note written when it is cancelled. */
  label: string;
  run(): Promise<void>;
  note(text: string): void;
}

export const CONFIRM_GROUP = '确认操作';
export const TICKET_PRIVACY_NOTE = '会附上页面报错、环境诊断（浏览器、显卡、网络）和最近几条对话；不含照片、作品文件和凭证。';

let pending: Confirmation | null = null;
const listeners = new Set<() => void>();

function setPending(next: Confirmation | null): void {
  if (pending === next) return;
  pending = next;
  for (const listener of [...listeners]) listener();
}

export const pendingConfirmation = () => pending;
export const showConfirmation = (card: Confirmation) => setPending(card);
export const dropConfirmation = () => setPending(null);

export function subscribeConfirmation(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useConfirmation(): Confirmation | null {
  return useSyncExternalStore(subscribeConfirmation, pendingConfirmation, pendingConfirmation);
}

/** The user's yes: the card goes, its step runs. */
export async function confirmPending(): Promise<void> {
  const card = pending;
  if (!card) return;
  setPending(null);
  await card.run();
}

export function cancelPending(): void {
  const card = pending;
  if (!card) return;
  setPending(null);
  card.note(`↪ 已取消「${card.label}」`);
}
