// The common request: attempts, time limits, offline handling and error mapping.
import { currentServiceAddress, serviceUrl } from './address';
import {
  MESSAGE_INVALID,
  MESSAGE_NETWORK,
  MESSAGE_OFFLINE,
  MESSAGE_TIMEOUT,
  ServiceError,
  serviceErrorFromResponse,
  signalReason,
} from './errors';
import { combineSignals, isOffline, retryPause } from './signals';

const TEMPORARY_STATUSES = new Set([502, 503, 504]);

export function isTemporaryStatus(status: number): boolean {
  return TEMPORARY_STATUSES.has(status);
}

interface AttemptFailure {
  error: unknown;
  timedOut: boolean;
}

/** Reads a successful answer's body. */
export type AnswerReader<T> = (response: Response) => Promise<T>;

const readJson = <T>(response: Response) => response.json() as Promise<T>;

async function attempt<T>(url: string, init: RequestInit, timeoutMs: number, read: AnswerReader<T>): Promise<T> {
  const combined = combineSignals([init.signal], timeoutMs);
  try {
    const response = await fetch(url, { ...init, signal: combined.signal });
    if (!response.ok) throw await serviceErrorFromResponse(response);
    return await read(response);
  } catch (error) {
    throw { error, timedOut: combined.timedOut } satisfies AttemptFailure;
  } finally {
    combined.dispose();
  }
}

function describeFailure({ error, timedOut }: AttemptFailure) {
  const status = error instanceof ServiceError ? error.status : undefined;
  const name = (error as { name?: unknown } | null)?.name;
  const timeout = timedOut || name === 'TimeoutError' || name === 'AbortError';
  const network = status === undefined && !timeout && error instanceof TypeError;
  const offline = isOffline();
  const temporary = status !== undefined ? isTemporaryStatus(status) : timeout || network;
  return { status, timeout, network, offline, temporary };
}

/**
 * Sends one request to the service and returns the parsed JSON answer (or
 * what `read` makes of the body; the time limit covers the reading too).
 * GETs are tried three times on 502/503/504 and network failures.
 */
export async function serviceRequest<T = unknown>(
  path: string,
  init: RequestInit = {},
  address: string = currentServiceAddress(),
  timeoutMs = 30_000,
  retry = true,
  read: AnswerReader<T> = readJson,
): Promise<T> {
  const { signal } = init;
  if (signal?.aborted) throw signalReason(signal);
  const url = serviceUrl(address, path);
  const method = (init.method ?? 'GET').toUpperCase();
  const attempts = retry && method === 'GET' ? 3 : 1;

  for (let n = 0; ; n++) {
    try {
      return await attempt<T>(url, init, timeoutMs, read);
    } catch (caught) {
      if (signal?.aborted) throw signalReason(signal);
      const failure = caught as AttemptFailure;
      const facts = describeFailure(failure);
      const retryable = isTemporaryStatus(facts.status ?? 0) || facts.network;
      if (!facts.timeout && !facts.offline && retryable && n + 1 < attempts) {
        await retryPause(800 * (n + 1), signal ?? undefined);
        continue;
      }
      if (failure.error instanceof ServiceError && facts.status !== undefined && !facts.timeout) throw failure.error;
      const message = facts.timeout
        ? MESSAGE_TIMEOUT
        : facts.offline
          ? MESSAGE_OFFLINE
          : facts.network
            ? MESSAGE_NETWORK
            : MESSAGE_INVALID;
      throw new ServiceError(message, { transient: facts.temporary, cause: failure.error });
    }
  }
}

/** JSON request options with an optional token header. */
export function jsonInit(method: string, body: unknown, headers: Record<string, string> = {}, signal?: AbortSignal): RequestInit {
  return {
    method,
    headers: { 'Content-Type': 'application/json', ...headers },
    body: typeof body === 'string' ? body : JSON.stringify(body),
    signal,
  };
}
