// Resumable path: up to three attempts of one streaming request each, resuming
// with `Range` when the first answer had a strong entity tag and no encoding.
// The long tail of a big resumable body is left to the browser to keep.
import { ServiceError } from '../service/errors';
import { isTemporaryStatus } from '../service/request';
import { combineSignals, sleep } from '../service/signals';
import { hasContainerMagic, unpackSceneContainer, warmSceneDecoder } from './container';
import { fetchHeldBlob } from './held-request';
import {
  MESSAGE_RENEWAL_FAILED,
  TransferFailure,
  Watchdog,
  isContentEncoded,
  isSceneRefusal,
  mainContentType,
  readChunks,
  requestHeaders,
  type ResponseHead,
  type TransferContext,
} from './transfer-support';
import { CONTAINER_TYPE } from './types';

const ATTEMPTS = 3;
const STRONG_ETAG = /^"[^"\r\n]*"$/;
const CONTENT_RANGE = /^bytes (\d+)-(\d+)\/(\d+)$/;
const MiB = 1024 * 1024;
/**
 * A resumable body longer than this is read in the page only for its first
 * part; the rest is asked for with `Range` like a resume and kept by the
 * browser, which spares the page carrying every byte (about twice as fast for
 * big scenes). Smaller bodies come through the page throughout: a held request
 * that breaks loses what it had received.
 */
const HELD_ABOVE_BYTES = 16 * MiB;
const PAGE_PART_BYTES = 2 * MiB;
const MESSAGE_TOO_LONG = '场景文件超过声明长度，正在重新下载。';

const retryable = (message: string) => new TransferFailure(message, true);
const restart = (message: string) => new TransferFailure(message, true, true);
const final = (message: string) => new TransferFailure(message, false);

/** What survives between attempts. */
class Received {
  chunks: Array<Uint8Array | Blob> = [];
  count = 0;
  total: number | undefined;
  type = '';
  etag: string | null = null;
  resumable = false;
  /** Cleared once a held request failed: a link that breaks again at the same place still makes headway through the page. */
  browserMayKeep = true;

  clear(): void {
    this.chunks = [];
    this.count = 0;
  }

  reset(): void {
    this.clear();
    this.total = undefined;
    this.etag = null;
    this.resumable = false;
  }
}

function safeLength(text: string | null): number | undefined | null {
  if (text === null) return undefined;
  if (!/^\d+$/.test(text.trim())) return null;
  const value = Number(text.trim());
  return Number.isSafeInteger(value) ? value : null;
}

/** Checks an answer's head and returns the byte offset the body must end at (if known). */
function acceptHead(response: ResponseHead, state: Received, offset: number): number | undefined {
  const { status } = response;
  if (isTemporaryStatus(status)) throw retryable(`作品下载暂时中断（${status}），请重试。`);
  if (status === 416 && offset > 0) throw restart('场景续传范围已变化，正在重新下载。');
  if (status === 403) throw final('作品访问凭证已失效。请从作品库重新打开，或使用已保存的本地文件。');
  if (status < 200 || status > 299) throw final(`作品下载失败（${status}）。请重试，已有作品不会丢失。`);
  const type = mainContentType(response.headers.get('Content-Type'));
  if (isSceneRefusal(type)) throw final('服务返回的不是场景文件，请稍后重试。');
  const etag = response.headers.get('ETag');
  const encoded = isContentEncoded(response);
  const length = encoded ? undefined : safeLength(response.headers.get('Content-Length'));
  if (length === null) throw restart('场景文件长度无效，正在重新连接。');

  let end: number | undefined;
  if (status === 206) {
    const match = CONTENT_RANGE.exec(response.headers.get('Content-Range')?.trim() ?? '');
    const [first, last, total] = match ? [Number(match[1]), Number(match[2]), Number(match[3])] : [NaN, NaN, NaN];
    const changed = offset > 0 && (total !== state.total || type !== state.type || etag !== state.etag);
    if (encoded || !match || first !== offset || last < first || last >= total || (length !== undefined && length !== last - first + 1) || changed) {
      throw restart('场景续传校验未通过，正在重新下载完整文件。');
    }
    state.total = total;
    end = last + 1;
  } else if (status === 200) {
    state.clear();
    if (response.headers.has('Content-Range')) throw restart('场景文件范围无效，正在重新下载。');
    // The same strong entity tag names the same bytes, so a size learnt from an
    // earlier answer still holds when this one sends no length or another one.
    const known = !encoded && state.resumable && etag === state.etag ? state.total : undefined;
    if (known !== undefined && length !== undefined && length !== known) throw restart('场景文件长度无效，正在重新连接。');
    state.total = length ?? known;
    end = state.total;
  } else {
    throw final(`场景下载返回了不支持的状态（${status}）。`);
  }
  state.type = type;
  state.etag = etag;
  state.resumable = !encoded && etag !== null && STRONG_ETAG.test(etag);
  return end;
}

function classify(error: unknown, watchdog: Watchdog): TransferFailure | unknown {
  if (error instanceof TransferFailure) return error;
  if (watchdog.fired) return retryable('场景下载连续 45 秒没有进展，请检查网络后重试。');
  if (error instanceof TypeError) return retryable('场景下载连接中断，请检查网络后重试。');
  return error;
}

/** What the requests of one attempt share. */
interface Attempt {
  ctx: TransferContext;
  state: Received;
  number: number;
  watchdog: Watchdog;
  signal: AbortSignal;
}

const progressOf = (state: Received, attempt: number, received = state.count) => ({
  received,
  total: state.total ?? 0,
  retry: attempt,
  lossless: state.type === CONTAINER_TYPE,
});

const mayRenew = (status: number, attempt: Attempt) => status === 403 && attempt.ctx.link.canRenew && attempt.number < ATTEMPTS - 1;

async function renew(ctx: TransferContext, seenVersion: number): Promise<'renewed'> {
  await ctx.link.renew(seenVersion).catch(() => {
    throw final(MESSAGE_RENEWAL_FAILED);
  });
  return 'renewed';
}

/** One attempt: request, checks, body; returns the finished blob (unpacked when a container). */
async function runAttempt(ctx: TransferContext, state: Received, number: number): Promise<Blob | 'renewed'> {
  ctx.report.report(progressOf(state, number), true);
  const watchdog = new Watchdog(ctx.timings.stallMs);
  const joined = combineSignals([ctx.signal, watchdog.signal]);
  const attempt: Attempt = { ctx, state, number, watchdog, signal: joined.signal };
  try {
    let outcome = await readIntoPage(attempt);
    if (outcome === 'hand over') outcome = await receiveHeld(attempt);
    if (outcome === 'renewed') return outcome;
  } catch (error) {
    throw classify(error, watchdog);
  } finally {
    watchdog.dispose();
    joined.dispose();
  }
  return finishAttempt(ctx, state, number);
}

/** Streams the answer through the page; a big resumable body only for its first part. */
async function readIntoPage(attempt: Attempt): Promise<'done' | 'renewed' | 'hand over'> {
  const { ctx, state } = attempt;
  const offset = state.count;
  const seen = ctx.link.version;
  const url = ctx.link.url;
  const response = await fetch(url, {
    headers: requestHeaders(url, ctx.acceptContainer, offset > 0 ? `bytes=${offset}-` : undefined),
    signal: attempt.signal,
    cache: 'no-store',
  });
  if (mayRenew(response.status, attempt)) {
    response.body?.cancel().catch(() => undefined);
    return renew(ctx, seen);
  }
  const end = acceptHead(response, state, offset);
  if (state.type === CONTAINER_TYPE) warmSceneDecoder(); // ready to decode once the last byte is in
  const handOver = state.browserMayKeep && state.resumable && end !== undefined && end - offset > HELD_ABOVE_BYTES;
  let handedOver = false;
  if (response.body) {
    await readChunks(response.body, attempt.watchdog, (chunk) => {
      if (end !== undefined && state.count + chunk.length > end) throw restart(MESSAGE_TOO_LONG);
      state.chunks.push(chunk);
      state.count += chunk.length;
      ctx.report.report(progressOf(state, attempt.number));
      handedOver = handOver && state.count - offset >= PAGE_PART_BYTES && state.count < end!;
      return !handedOver;
    });
  }
  return handedOver ? 'hand over' : 'done';
}

/** Asks for the rest of the body with `Range`, checked as a resume, and lets the browser keep it. */
async function receiveHeld(attempt: Attempt): Promise<'done' | 'renewed'> {
  const { ctx, state } = attempt;
  const offset = state.count;
  const seen = ctx.link.version;
  const url = ctx.link.url;
  let end: number | undefined;
  let expired = false;
  try {
    const blob = await fetchHeldBlob({
      url,
      // If-Range: a changed file comes whole instead of as a range of another
      // version, and the browser's HTTP cache (which a fetch here would skip
      // with `no-store`) passes such a request through untouched.
      headers: { ...requestHeaders(url, ctx.acceptContainer, `bytes=${offset}-`), 'If-Range': state.etag! },
      signal: attempt.signal,
      onHead: (head) => {
        expired = mayRenew(head.status, attempt);
        if (expired) throw new Error('link expired'); // stops the request; renewed below
        end = acceptHead(head, state, offset);
      },
      onProgress: (loaded) => {
        attempt.watchdog.kick();
        if (end !== undefined && state.count + loaded > end) throw restart(MESSAGE_TOO_LONG);
        ctx.report.report(progressOf(state, attempt.number, state.count + loaded));
      },
    });
    if (end !== undefined && state.count + blob.size > end) throw restart(MESSAGE_TOO_LONG);
    state.chunks.push(blob);
    state.count += blob.size;
    return 'done';
  } catch (error) {
    if (expired) return renew(ctx, seen);
    state.browserMayKeep = false;
    throw error;
  }
}

async function finishAttempt(ctx: TransferContext, state: Received, attempt: number): Promise<Blob> {
  if (state.total !== undefined && state.count !== state.total) throw retryable('场景文件尚未完整下载，请检查网络后重试。');
  if (state.count === 0) throw final('场景文件为空，请重新生成。');
  const container = state.type === CONTAINER_TYPE;
  ctx.report.report({ received: state.count, total: state.total ?? state.count, retry: attempt, lossless: container, phase: container ? 'unpack' : 'download' }, true);
  const blob = new Blob(state.chunks as BlobPart[], { type: state.type });
  if (!container) return blob;
  try {
    const head = new Uint8Array(await blob.slice(0, 8).arrayBuffer());
    if (!hasContainerMagic(head)) throw new ServiceError('场景压缩数据格式无效。');
    return await unpackSceneContainer(blob, ctx.signal);
  } catch (error) {
    if (ctx.signal.aborted) throw ctx.signal.reason;
    if (attempt === ATTEMPTS - 1) throw error;
    state.reset();
    ctx.acceptContainer = false;
    throw new TransferFailure((error as Error).message, true, true, true);
  }
}

/** Streams the file with up to three attempts, resuming where the validator allows. */
export async function downloadResumable(ctx: TransferContext): Promise<Blob> {
  const state = new Received();
  for (let attempt = 0; ; attempt++) {
    if ((state.count > 0 && !state.resumable) || (state.total !== undefined && state.count >= state.total)) state.reset();
    let pauseMs = 0;
    try {
      const outcome = await runAttempt(ctx, state, attempt);
      if (outcome !== 'renewed') return outcome;
    } catch (error) {
      if (ctx.signal.aborted) throw ctx.signal.reason;
      if (!(error instanceof TransferFailure)) throw error;
      if (!error.retryable || attempt === ATTEMPTS - 1) throw new ServiceError(error.message);
      if (error.reset) state.reset();
      pauseMs = error.immediate ? 0 : ctx.timings.attemptRetryMs * (attempt + 1);
    }
    // a plain pause: waiting out an offline spell is the caller's decision
    if (pauseMs > 0) await sleep(pauseMs, ctx.signal);
  }
}
