// One edit: the request joins the conversation at once, the service makes the
// new version, and the answer (or the failure) follows it. Edits and
// redevelopments of one work exclude each other.
import { currentServiceAddress, editPhoto, rememberJobFiles, warmUp, type EditAnswer, type EditRequest } from '../service';
import { HISTORY_TEXT_CAP, newEntryId, retouchKey, type Strength } from './retouch-state';
import { getRetouch, isBusy, updateRetouch } from './store';

export interface RetouchWork {
  job_id: string;
  backend_url?: string;
  job_token?: string;
}

export interface EditServices {
  warmUp(address: string): Promise<void>;
  editPhoto(body: EditRequest, address: string): Promise<EditAnswer>;
  now(): number;
}

export const serviceEditing: EditServices = { warmUp, editPhoto, now: () => Date.now() };

export interface EditOrder {
  display: string;
  prompt: string;
  pad: number;
  strength: Strength;
  credentials?: { ark_api_key?: string; ark_model?: string };
}

/** The service a work's requests go to, with its access token remembered. */
export function workAddress(work: RetouchWork): string {
  rememberJobFiles(work.job_id, work.job_token, null);
  return work.backend_url || currentServiceAddress();
}

/** The editor's own account of what it changed and what it could not do, when it gives one. */
const noteOf = (answer: EditAnswer) => (typeof answer.note === 'string' && answer.note ? { text: answer.note } : {});

const failureText = (e: unknown) => (e instanceof Error && e.message ? e.message : '请求失败');

/** Sends one edit; ignored while the work is busy. Resolves when it has ended. */
export async function sendEdit(work: RetouchWork, order: EditOrder, services: EditServices = serviceEditing): Promise<void> {
  const key = retouchKey(work);
  const start = getRetouch(key);
  if (!key || isBusy(start)) return;
  const base = start.base;
  const history = start.history;
  const request = { id: newEntryId(services.now()), at: services.now(), role: 'user' as const, text: order.display, ...(base ? { ref: base } : {}) };
  updateRetouch(key, (s) => ({ editing: true, draft: '', pad: 0, delivered: 0, chat: [...s.chat, { ...request, pending: true }] }));
  // The request stays in the chat whatever happens; only its running mark goes.
  const settle = (s: typeof start) => s.chat.map((e) => (e.id === request.id ? request : e));
  try {
    const address = workAddress(work);
    await services.warmUp(address);
    const answer = await services.editPhoto(
      {
        job_id: work.job_id,
        prompt: order.prompt,
        pad_ratio: order.pad,
        base,
        history,
        edit_strength: order.strength,
        output_resolution: getRetouch(key).resolution,
        ...order.credentials,
      },
      address,
    );
    updateRetouch(key, (s) => ({
      editing: false,
      base: '',
      history: [...s.history, order.display.slice(0, HISTORY_TEXT_CAP)],
      chat: [...settle(s), { id: newEntryId(services.now()), at: services.now(), role: 'ai', img: answer.image, ...noteOf(answer) }],
    }));
  } catch (e) {
    updateRetouch(key, (s) => ({
      editing: false,
      chat: [...settle(s), { id: newEntryId(services.now()), at: services.now(), role: 'ai', failed: true, text: `修图失败：${failureText(e)}` }],
    }));
  }
}
