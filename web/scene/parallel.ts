// Parallel path for cross-origin HTTPS links: the first 2 MiB from a plain
// request, the rest in 2 MiB ranges fetched by up to four workers. Any answer
// that breaks the rules abandons the path (the caller then streams the file).
import { combineSignals, sleep } from '../service/signals';
import { isTemporaryStatus } from '../service/request';
import { unpackSceneContainer, warmSceneDecoder } from './container';
import {
  TransferFailure,
  Watchdog,
  isContentEncoded,
  isSceneRefusal,
  mainContentType,
  readChunks,
  requestHeaders,
  type TransferContext,
} from './transfer-support';
import { CONTAINER_TYPE } from './types';

const PIECE_BYTES = 2 * 1024 * 1024;
const SINGLE_REQUEST_LIMIT = 4 * 1024 * 1024;
const MAX_WORKERS = 4;
const TRIES = 3;

class PathAbandoned extends Error {}

export function canUseParallel(url: string): boolean {
  if (typeof ReadableStream !== 'function' || typeof Response === 'undefined' || !('body' in Response.prototype)) return false;
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'https:' && parsed.origin !== globalThis.location?.origin;
  } catch {
    return false;
  }
}

interface RangeRequest {
  range?: string;
  /** Checks the answer's head and returns how many bytes to read. */
  accept(response: Response): number;
  /** True when a body longer than wanted is to be cut (the first request). */
  partial: boolean;
}

/** One request of the path with up to three tries, link renewal and its own watchdog. */
async function fetchRange(ctx: TransferContext, signal: AbortSignal, piece: RangeRequest, count: (bytes: number) => void): Promise<Uint8Array[]> {
  for (let attempt = 0; attempt < TRIES; attempt++) {
    const seen = ctx.link.version;
    const watchdog = new Watchdog(ctx.timings.stallMs);
    const joined = combineSignals([signal, watchdog.signal]);
    let counted = 0;
    try {
      const response = await fetch(ctx.link.url, { headers: requestHeaders(ctx.link.url, ctx.acceptContainer, piece.range), signal: joined.signal, cache: 'no-store' });
      if (response.status === 403 && attempt < TRIES - 1 && ctx.link.canRenew) {
        response.body?.cancel().catch(() => undefined);
        await ctx.link.renew(seen);
        continue;
      }
      if (isTemporaryStatus(response.status)) throw new TransferFailure('temporary status', true);
      const wanted = piece.accept(response);
      const chunks: Uint8Array[] = [];
      await readChunks(response.body!, watchdog, (chunk) => {
        const take = Math.min(chunk.length, wanted - counted);
        if (take < chunk.length && !piece.partial) throw new PathAbandoned();
        chunks.push(take < chunk.length ? chunk.subarray(0, take) : chunk);
        counted += take;
        count(take);
        return counted < wanted;
      });
      if (counted !== wanted) throw new TransferFailure('short piece', true);
      return chunks;
    } catch (error) {
      count(-counted);
      if (signal.aborted && !watchdog.fired) throw signal.reason;
      if (error instanceof PathAbandoned || attempt === TRIES - 1) throw new PathAbandoned();
      await sleep(ctx.timings.rangeRetryMs * (attempt + 1), signal);
    } finally {
      watchdog.dispose();
      joined.dispose();
    }
  }
  throw new PathAbandoned();
}

function contentLength(response: Response): number {
  const text = response.headers.get('Content-Length') ?? '';
  const value = /^\d+$/.test(text) ? Number(text) : NaN;
  return Number.isSafeInteger(value) && value > 0 ? value : 0;
}

/** Whether a ranged answer holds exactly the wanted bytes of the same file as the first answer. */
function isPieceOf(response: Response, want: { type: string; etag: string | null; start: number; end: number; total: number }): boolean {
  return (
    response.status === 206 &&
    !isContentEncoded(response) &&
    mainContentType(response.headers.get('Content-Type')) === want.type &&
    response.headers.get('ETag') === want.etag &&
    response.headers.get('Content-Range')?.trim() === `bytes ${want.start}-${want.end - 1}/${want.total}`
  );
}

/** Runs the parallel path; resolves null when it was abandoned. */
export async function downloadInParallel(ctx: TransferContext): Promise<Blob | null> {
  const path = new AbortController();
  const joined = combineSignals([ctx.signal, path.signal]);
  let received = 0;
  let total = 0;
  let type = '';
  let etag: string | null = null;
  const count = (bytes: number) => {
    received += bytes;
    ctx.report.report({ received, total, retry: 0, lossless: type === CONTAINER_TYPE });
  };
  try {
    const first = await fetchRange(ctx, joined.signal, {
      partial: true,
      accept(response) {
        type = mainContentType(response.headers.get('Content-Type'));
        etag = response.headers.get('ETag');
        total = contentLength(response);
        if (response.status !== 200 || isSceneRefusal(type) || !total || isContentEncoded(response)) throw new PathAbandoned();
        if (type === CONTAINER_TYPE) warmSceneDecoder();
        return total <= SINGLE_REQUEST_LIMIT ? total : PIECE_BYTES;
      },
    }, count);
    const parts: Uint8Array[][] = [first];
    if (total > SINGLE_REQUEST_LIMIT) {
      const pieces = Math.ceil(total / PIECE_BYTES);
      let next = 1;
      const worker = async () => {
        while (next < pieces) {
          const index = next++;
          const start = index * PIECE_BYTES;
          const end = Math.min(total, start + PIECE_BYTES);
          parts[index] = await fetchRange(ctx, joined.signal, {
            range: `bytes=${start}-${end - 1}`,
            partial: false,
            accept(response) {
              if (!isPieceOf(response, { type, etag, start, end, total })) throw new PathAbandoned();
              return end - start;
            },
          }, count);
        }
      };
      try {
        await Promise.all(Array.from({ length: Math.min(MAX_WORKERS, pieces - 1) }, worker));
      } catch (error) {
        path.abort(new PathAbandoned());
        throw error;
      }
    }
    const blob = new Blob(parts.flat() as BlobPart[], { type });
    if (blob.size !== total) return null;
    if (type !== CONTAINER_TYPE) {
      ctx.report.report({ received: total, total, retry: 0, lossless: false }, true);
      return blob;
    }
    ctx.report.report({ received: blob.size, total: blob.size, retry: 0, lossless: true, phase: 'unpack' }, true);
    try {
      return await unpackSceneContainer(blob, ctx.signal);
    } catch {
      if (ctx.signal.aborted) throw ctx.signal.reason;
      ctx.acceptContainer = false;
      return null;
    }
  } catch (error) {
    if (ctx.signal.aborted) throw ctx.signal.reason;
    if (error instanceof PathAbandoned) return null;
    throw error;
  } finally {
    joined.dispose();
  }
}
