// The assistant's page side, put on `window.assistantProbe` so that a page
// test can drive it inside the real app without the mascot: a question goes
// to the service with the page reading, and the reply's actions run here.
import { askAssistant } from '../../../service/calls';
import { runActions, type ChatActionHost } from '../action-page';
import { capture3DView } from '../capture-3d';
import { readImageFile } from '../encode';
import { confirmPending, pendingConfirmation } from '../confirmation';
import { readPage } from '../page-reading';
import { TAB_LABELS } from '../tabs';

const notes: string[] = [];

const tabButton = (label: string) =>
  [...document.querySelectorAll<HTMLElement>('button, [role="tab"]')].find((element) => element.textContent?.trim() === label);

const host: ChatActionHost = {
  note: (text) => notes.push(text),
  navigate: (tab) => tabButton(TAB_LABELS[tab])?.click(),
  currentPage: () => 'home',
  reducedMotion: () => true,
  uncover: async () => true,
  ticketContext: () => ({ page: 'home', errors: [], conversation: [{ role: 'user', content: '页面提示一个奇怪的故障' }] }),
};

async function ask(question: string) {
  const reading = readPage();
  const answer = await askAssistant({ messages: [{ role: 'user', content: question }], context: { page: 'home', page_text: reading.text } });
  const outcome = await runActions(answer.actions ?? [], host);
  return { reply: answer.reply, actions: answer.actions ?? [], outcome };
}

const probe = {
  notes,
  readPage,
  capture3DView,
  ask,
  /** Reads a PNG drawn here, and a file that is no image. */
  async readFiles() {
    const canvas = document.createElement('canvas');
    canvas.width = 300;
    canvas.height = 200;
    canvas.getContext('2d')!.fillRect(0, 0, 150, 100);
    const png = await new Promise<Blob>((resolve) => canvas.toBlob((blob) => resolve(blob!), 'image/png'));
    const read = await readImageFile(png);
    const refused = await readImageFile(new Blob(['not an image'], { type: 'image/png' })).then(
      () => '',
      (error: Error) => error.message,
    );
    return { read: read.slice(0, 23), refused };
  },
  pending: () => {
    const card = pendingConfirmation();
    return card && { kind: card.kind, question: card.question, confirmLabel: card.confirmLabel };
  },
  confirm: confirmPending,
};

(window as unknown as { assistantProbe: typeof probe }).assistantProbe = probe;
