// Developing an image version into a new scene: one `/rerender` call, then
// status polls paced by the elapsed time and the run of failed polls, ending in
// the page's completion handler or a failure note.
import { fetchStatus, rerenderScene, sleep, type StatusAnswer } from '../service';
import { workAddress, type RetouchWork } from './edit-flow';
import { newEntryId, retouchKey } from './retouch-state';
import { getRetouch, isBusy, updateRetouch } from './store';

export interface RedevelopServices {
  rerenderScene(jobId: string, source: string, address: string): Promise<{ call_id: string }>;
  fetchStatus(callId: string, address: string): Promise<StatusAnswer>;
  now(): number;
  sleep(ms: number): Promise<void>;
}

export const serviceRedeveloping: RedevelopServices = {
  rerenderScene,
  fetchStatus,
  now: () => Date.now(),
  sleep: (ms) => sleep(ms),
};

export const POLL_MS = 2_000;
export const SLOW_POLL_MS = 3_000;
const SLOW_AFTER_MS = 4_000;
export const GIVE_UP_MS = 1_500_000;
export const STRIKE_LIMIT = 4;

export const REDEVELOP_STARTED = '正在用这张图重新显影 3D 场景…';
export const REDEVELOP_DONE = '重新显影完成，已存进作品库。';
const FAILED = '重新显影失败：';
const TIMED_OUT = '等待超时，请稍后重试。';
const UNREACHABLE = '无法连接服务，请检查网络后重试。';

export type DevelopedAnswer = StatusAnswer & { backend_url: string };

/** What the poll loop has learned: a result, a failure text, or nothing yet. */
type Ending = { result: DevelopedAnswer } | { failure: string };

async function poll(callId: string, address: string, work: RetouchWork, services: RedevelopServices): Promise<Ending> {
  const began = services.now();
  let strikes = 0;
  for (;;) {
    const slow = strikes > 0 || services.now() - began > SLOW_AFTER_MS;
    await services.sleep(slow ? SLOW_POLL_MS : POLL_MS);
    if (services.now() - began > GIVE_UP_MS) return { failure: TIMED_OUT };
    let answer: StatusAnswer;
    try {
      answer = await services.fetchStatus(callId, address);
    } catch {
      if (++strikes >= STRIKE_LIMIT) return { failure: UNREACHABLE };
      continue;
    }
    strikes = 0;
    if (answer.status === 'done') return { result: { ...answer, job_token: answer.job_token || work.job_token, backend_url: address } };
    if (answer.status === 'error') return { failure: answer.message || '请求失败' };
  }
}

/**
 * Redevelops `image` of a work; ignored while the work is busy. `onDone` gets
 * the finished task (the page stores it as a new work and opens the studio).
 */
export async function redevelopFromImage(
  work: RetouchWork,
  image: string,
  onDone: (answer: DevelopedAnswer) => unknown,
  services: RedevelopServices = serviceRedeveloping,
): Promise<void> {
  const key = retouchKey(work);
  if (!key || isBusy(getRetouch(key))) return;
  const note = (text: string, failed = false) =>
    updateRetouch(key, (s) => ({
      ...(failed || text === REDEVELOP_DONE ? { rerendering: false } : {}),
      chat: [...s.chat, { id: newEntryId(services.now()), at: services.now(), role: 'ai', text, ...(failed ? { failed: true } : {}) }],
    }));
  updateRetouch(key, () => ({ rerendering: true }));
  note(REDEVELOP_STARTED);
  const address = workAddress(work);
  let callId: string;
  try {
    callId = (await services.rerenderScene(work.job_id, image, address)).call_id;
  } catch (e) {
    note(FAILED + (e instanceof Error && e.message ? e.message : '请求失败'), true);
    return;
  }
  const ending = await poll(callId, address, work, services);
  if ('failure' in ending) {
    note(FAILED + ending.failure, true);
    return;
  }
  note(REDEVELOP_DONE);
  await onDone(ending.result);
}
