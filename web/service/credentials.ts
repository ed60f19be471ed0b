// In-memory store of per-work access tokens and signed file URLs, and the map
// from processing tasks to the works they produce.

export type FileUrlMap = Record<string, string>;

export interface JobCredentials {
  token: string;
  files: FileUrlMap;
}

const jobs = new Map<string, JobCredentials>();
const calls = new Map<string, string>();

export const TOKEN_HEADER = 'X-Nelva-Token';

export function jobCredentials(jobId: string): JobCredentials {
  return jobs.get(jobId) ?? { token: '', files: {} };
}

/** Merges a token (only when non-empty) and file URLs (newer entries win). */
export function rememberJobFiles(jobId: string, token?: string | null, fileUrls?: FileUrlMap | null): void {
  if (!jobId) return;
  const known = jobCredentials(jobId);
  const files = { ...known.files };
  for (const [name, url] of Object.entries(fileUrls ?? {})) {
    if (typeof url === 'string' && url) files[name] = url;
  }
  jobs.set(jobId, { token: token ? token : known.token, files });
}

export function jobTokenHeaders(jobId: string): Record<string, string> {
  const { token } = jobCredentials(jobId);
  return token ? { [TOKEN_HEADER]: token } : {};
}

export function rememberCall(callId: string, jobId: string): void {
  if (callId && jobId) calls.set(callId, jobId);
}

/** The work a task produces, or the task id itself when unknown. */
export function jobForCall(callId: string): string {
  return calls.get(callId) ?? callId;
}

const FRESH_MARGIN_MS = 60_000;

/** A URL is fresh without an `expires` parameter or with one over 60 s ahead. */
export function isFreshFileUrl(url: string, now = Date.now()): boolean {
  let expires: string | null;
  try {
    expires = new URL(url, 'http://relative.invalid/').searchParams.get('expires');
  } catch {
    return false;
  }
  if (expires === null) return true;
  return Number(expires) * 1000 - now > FRESH_MARGIN_MS;
}
