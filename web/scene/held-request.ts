// A request whose body the browser keeps. An XMLHttpRequest answered as a blob
// is written into the browser's blob storage without passing through the page,
// while its progress events still say how many bytes arrived, so the page can
// check lengths and feed its watchdog without carrying the bytes itself.
import type { ResponseHead } from './transfer-support';

export interface HeldRequest {
  url: string;
  headers: Record<string, string>;
  signal: AbortSignal;
  /** Checks the answer's status and headers; throwing refuses the answer. */
  onHead(head: ResponseHead): void;
  /** Body bytes arrived so far; throwing stops the request. */
  onProgress(loaded: number): void;
}

function headOf(xhr: XMLHttpRequest): ResponseHead {
  const get = (name: string) => xhr.getResponseHeader(name);
  return { status: xhr.status, headers: { get, has: (name) => get(name) !== null } };
}

/**
 * Fetches a body as a blob the page never reads. Rejects with the signal's
 * reason when cancelled, with what `onHead`/`onProgress` threw, or with a
 * `TypeError` when the connection breaks.
 */
export function fetchHeldBlob(request: HeldRequest): Promise<Blob> {
  const { signal } = request;
  if (signal.aborted) return Promise.reject(signal.reason);
  return new Promise<Blob>((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    const settle = (error?: unknown) => {
      signal.removeEventListener('abort', onAbort);
      xhr.onreadystatechange = xhr.onprogress = xhr.onload = xhr.onerror = null;
      if (error === undefined) {
        resolve(xhr.response as Blob);
        return;
      }
      xhr.abort();
      reject(error);
    };
    const guarded = (step: () => void) => {
      try {
        step();
      } catch (error) {
        settle(error);
      }
    };
    const onAbort = () => settle(signal.reason);
    xhr.open('GET', request.url);
    xhr.responseType = 'blob';
    for (const [name, value] of Object.entries(request.headers)) xhr.setRequestHeader(name, value);
    xhr.onreadystatechange = () => {
      if (xhr.readyState === XMLHttpRequest.HEADERS_RECEIVED) guarded(() => request.onHead(headOf(xhr)));
    };
    xhr.onprogress = (event) => guarded(() => request.onProgress(event.loaded));
    xhr.onload = () => settle();
    xhr.onerror = () => settle(new TypeError('connection broken'));
    signal.addEventListener('abort', onAbort, { once: true });
    xhr.send();
  });
}
