// Fresh file links for a work's image versions, once per work per page. The
// same listing finds the version of an edit that a page reload cut off: the
// service finishes an edit it has started, so its file turns up there.
import { refreshFileUrls, sleep, type FileUrlMap } from '../service';
import { workAddress, type RetouchWork } from './edit-flow';
import { HISTORY_TEXT_CAP, newEntryId, retouchKey, versionsOf, type ChatEntry } from './retouch-state';
import { getRetouch, updateRetouch } from './store';

export interface RefreshServices {
  refreshFileUrls(jobId: string, address: string): Promise<FileUrlMap>;
  now(): number;
  sleep(ms: number): Promise<void>;
}

export const serviceRefreshing: RefreshServices = { refreshFileUrls, now: () => Date.now(), sleep: (ms) => sleep(ms) };

/** How long an edit may run on the service, and the pause between looks while it may still run. */
export const EDIT_LIMIT_MS = 300_000;
export const RECOVERY_PAUSE_MS = 5_000;

const EDIT_VERSION = /^edit_[0-9a-f]+\.jpg$/;
const refreshed = new Set<string>();

function lastInterrupted(chat: readonly ChatEntry[]): ChatEntry | undefined {
  return [...chat].reverse().find((e) => e.interrupted);
}

/** Attaches edit versions the chat does not know to the latest interrupted request; whether any were found. */
function recoverVersions(key: string, files: FileUrlMap, now: number): boolean {
  const state = getRetouch(key);
  const request = lastInterrupted(state.chat);
  // a running edit's own version may already be listed before its answer comes
  if (!request || state.editing) return false;
  const known = new Set(versionsOf(state.chat));
  const found = Object.keys(files).filter((name) => EDIT_VERSION.test(name) && !known.has(name));
  if (!found.length) return false;
  updateRetouch(key, (s) => {
    const at = s.chat.findIndex((e) => e.id === request.id);
    const { interrupted: _cut, ...answered } = request;
    const replies = found.map((img): ChatEntry => ({ id: newEntryId(now), at: now, role: 'ai', img }));
    return {
      chat: [...s.chat.slice(0, at), answered, ...replies, ...s.chat.slice(at + 1)],
      history: [...s.history, (request.text ?? '').slice(0, HISTORY_TEXT_CAP)],
      base: '',
    };
  });
  return true;
}

/**
 * Refreshes the work's file links when its chat holds an image or an
 * interrupted edit; whether it refreshed. A failure allows a later try. The
 * search for an interrupted edit's version goes on in the background.
 */
export async function refreshRetouchFiles(work: RetouchWork, services: RefreshServices = serviceRefreshing): Promise<boolean> {
  const key = retouchKey(work);
  const chat = getRetouch(key).chat;
  if (!key || refreshed.has(key) || !chat.some((e) => e.img || e.interrupted)) return false;
  refreshed.add(key);
  const address = workAddress(work);
  let files: FileUrlMap;
  try {
    files = await services.refreshFileUrls(work.job_id, address);
  } catch {
    refreshed.delete(key);
    return false;
  }
  void recoverInterruptedEdit(key, files, () => services.refreshFileUrls(work.job_id, address), services);
  return true;
}

/** Looks for the version of the latest interrupted edit while that edit may still be running. */
async function recoverInterruptedEdit(key: string, files: FileUrlMap, list: () => Promise<FileUrlMap>, services: RefreshServices): Promise<void> {
  for (;;) {
    const request = lastInterrupted(getRetouch(key).chat);
    if (!request || recoverVersions(key, files, services.now())) return;
    if (services.now() - request.at > EDIT_LIMIT_MS) return;
    await services.sleep(RECOVERY_PAUSE_MS);
    try {
      files = await list();
    } catch {
      return; // the next page visit looks again
    }
  }
}

/** Forgets which works were refreshed, as a page reload would. */
export function forgetRefreshedWorks(): void {
  refreshed.clear();
}
