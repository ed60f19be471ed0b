// A short log of the page's failed requests for the diagnostics snapshot.
// Entries name the host's first label and the path only, and are redacted:
// paths carry job ids and file names that the assistant must not receive.
import { redact } from './redact';

export interface FailedRequest {
  time: number;
  text: string;
}

const KEEP = 12;
const TARGET_LIMIT = 100;

export function failedRequestText(status: number | null, url: string): string {
  return `${status ?? '网络错误'} ${redact(requestTarget(url))}`;
}

function requestTarget(url: string): string {
  try {
    const parsed = new URL(url, globalThis.location?.href);
    return (parsed.hostname.split('.')[0] + parsed.pathname).slice(0, TARGET_LIMIT);
  } catch {
    return '未知地址';
  }
}

const isAbort = (error: unknown) => error instanceof DOMException && error.name === 'AbortError';

function requestUrl(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  return input instanceof URL ? input.href : input.url;
}

/** The log itself, and a fetch that records into it. */
export function failedRequestLog(now: () => number = Date.now) {
  const entries: FailedRequest[] = [];
  const record = (status: number | null, url: string) => {
    entries.push({ time: now(), text: failedRequestText(status, url) });
    if (entries.length > KEEP) entries.splice(0, entries.length - KEEP);
  };
  return {
    entries: () => entries.slice(),
    wrap(fetcher: typeof fetch): typeof fetch {
      return async (input, init) => {
        const url = requestUrl(input);
        try {
          const response = await fetcher(input, init);
          if (response.status >= 400) record(response.status, url);
          return response;
        } catch (error) {
          if (!isAbort(error)) record(null, url);
          throw error;
        }
      };
    },
  };
}

const pageLog = failedRequestLog();
let installed = false;

/** Wraps the page's fetch once; later calls do nothing. */
export function installFailedRequestLog(): void {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  window.fetch = pageLog.wrap(window.fetch.bind(window));
}

export const failedRequests = () => pageLog.entries();
