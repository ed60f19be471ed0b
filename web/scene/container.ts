// Unpacking of the compressed scene container: a 20-byte header followed by
// one gzip stream of byte-plane (optionally XOR-delta) coded record blocks.
import { ServiceError, abortError } from '../service/errors';
import DecoderWorker from './container-worker?worker&inline';
import type { DecoderAnswer, DecoderRequest } from './container-worker';
import { BlockDecoder, RECORD_BYTES } from './plane-decoder';

const MAGIC = [0x4c, 0x4d, 0x53, 0x47, 0x5a, 0x30, 0x30, 0x31]; // "LMSGZ001"
const HEADER_BYTES = 20;
const MAX_LENGTH = 320 * 1024 * 1024;
const MAX_BLOCK_RECORDS = 65_536;
const YIELD_AFTER_MS = 10;

const CORRUPT = '场景压缩数据损坏或校验失败，请重新下载。';

function fail(message: string): never {
  throw new ServiceError(message);
}

export function hasContainerMagic(bytes: Uint8Array): boolean {
  return bytes.length >= MAGIC.length && MAGIC.every((value, i) => bytes[i] === value);
}

interface ContainerHeader {
  length: number;
  blockRecords: number;
  transform: 1 | 2;
}

function parseHeader(bytes: Uint8Array): ContainerHeader {
  if (bytes.length < HEADER_BYTES) fail('场景压缩文件头不完整，请重新下载。');
  const view = new DataView(bytes.buffer, bytes.byteOffset, HEADER_BYTES);
  const length = view.getUint32(8, true);
  const blockRecords = view.getUint32(12, true);
  const transform = view.getUint32(16, true);
  if (length === 0 || length % RECORD_BYTES !== 0 || length > MAX_LENGTH) fail('场景原始长度无效或超过 320 MiB，请重新下载。');
  if (blockRecords < 1 || blockRecords > MAX_BLOCK_RECORDS) fail('场景分块大小无效，请重新下载。');
  if (transform !== 1 && transform !== 2) fail('场景压缩变换类型无效，请重新下载。');
  return { length, blockRecords, transform };
}

type Yielder = () => Promise<void>;

function makeYielder(signal?: AbortSignal): Yielder {
  let last = performance.now();
  const schedulerYield = (globalThis as { scheduler?: { yield?: () => Promise<void> } }).scheduler?.yield;
  return async () => {
    if (signal?.aborted) throw abortError('场景解压已取消');
    if (performance.now() - last < YIELD_AFTER_MS) return;
    await (schedulerYield ? schedulerYield.call((globalThis as { scheduler?: unknown }).scheduler) : new Promise<void>((r) => setTimeout(r, 0)));
    last = performance.now();
    if (signal?.aborted) throw abortError('场景解压已取消');
  };
}

/** Where whole payload blocks go, in order; it owns each block it is given. */
interface BlockSink {
  put(block: Uint8Array<ArrayBuffer>): Promise<void>;
  finish(): Promise<Blob>;
  /** Ends the sink; work not finished by then is dropped. */
  end(): void;
}

/** Decodes on the page itself, pausing between runs of records. */
class PageSink implements BlockSink {
  private readonly decoder: BlockDecoder;

  constructor(header: ContainerHeader, private readonly pause: Yielder) {
    this.decoder = new BlockDecoder(header.length, header.transform === 2);
  }

  async put(block: Uint8Array<ArrayBuffer>): Promise<void> {
    for (const _run of this.decoder.decode(block)) await this.pause();
  }

  async finish(): Promise<Blob> {
    return this.decoder.toBlob();
  }

  end(): void {
    this.decoder.abandon();
  }
}

/**
 * One decoding worker is kept between unpacks once it has finished one
 * cleanly: starting a worker costs the page hundreds of milliseconds here,
 * and a worker still starting while the page inflates receives no block.
 */
let idleWorker: Worker | null = null;

/** Decodes in a worker, so decoding overlaps the page's inflating of the next blocks. */
class WorkerSink implements BlockSink {
  private readonly outcome: Promise<Blob>;
  private failure: Error | null = null;
  private finished = false;
  private stop: (reason: Error) => void = () => undefined;

  constructor(private readonly worker: Worker, header: ContainerHeader) {
    this.outcome = new Promise<Blob>((resolve, reject) => {
      this.stop = reject;
      const failWith = (message: string) => reject((this.failure = new Error(message)));
      worker.onmessage = ({ data }: MessageEvent<DecoderAnswer>) => {
        if (data.type !== 'done') return failWith(data.message);
        this.finished = true;
        resolve(data.blob);
      };
      worker.onerror = (event) => failWith(event.message || 'decoder worker failed');
    });
    this.outcome.catch(() => undefined);
    this.send({ type: 'start', length: header.length, xor: header.transform === 2 });
  }

  private send(request: DecoderRequest, transfer: Transferable[] = []): void {
    this.worker.postMessage(request, transfer);
  }

  async put(block: Uint8Array<ArrayBuffer>): Promise<void> {
    if (this.failure) throw this.failure;
    this.send({ type: 'block', block }, [block.buffer]);
  }

  finish(): Promise<Blob> {
    this.send({ type: 'finish' });
    return this.outcome;
  }

  end(): void {
    this.worker.onmessage = this.worker.onerror = null;
    if (this.finished && !idleWorker) {
      idleWorker = this.worker;
      return;
    }
    this.worker.terminate();
    this.stop(abortError('场景解压已取消'));
  }
}

/** Starts the decoding worker ahead of an unpack, e.g. while the container downloads. */
export function warmSceneDecoder(): void {
  if (idleWorker || typeof Worker !== 'function') return;
  try {
    idleWorker = new DecoderWorker();
  } catch {
    // a page that may not start workers decodes on its own
  }
}

function openSink(header: ContainerHeader, pause: Yielder): BlockSink {
  warmSceneDecoder();
  const worker = idleWorker;
  idleWorker = null;
  return worker ? new WorkerSink(worker, header) : new PageSink(header, pause);
}

async function decodeStream(blob: Blob, header: ContainerHeader, pause: Yielder, signal?: AbortSignal): Promise<Blob> {
  const { length, blockRecords } = header;
  const reader = blob.slice(HEADER_BYTES).stream().pipeThrough(new DecompressionStream('gzip')).getReader();
  const sink = openSink(header, pause);
  const endSink = () => sink.end();
  signal?.addEventListener('abort', endSink);
  const fullBlock = Math.min(RECORD_BYTES * blockRecords, length);
  let block = new Uint8Array(fullBlock);
  let filled = 0;
  let inflated = 0;
  let delivered = 0;
  let complete = false;
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      if (inflated + value.length > length) fail('场景解压数据超过文件头长度，已停止加载。');
      inflated += value.length;
      for (let offset = 0; offset < value.length; ) {
        const take = Math.min(block.length - filled, value.length - offset);
        block.set(value.subarray(offset, offset + take), filled);
        filled += take;
        offset += take;
        if (filled < block.length) break;
        delivered += block.length;
        await sink.put(block); // the sink may take the block's buffer away
        filled = 0;
        block = new Uint8Array(Math.min(fullBlock, length - delivered));
      }
      await pause();
    }
    if (inflated !== length || delivered !== length || filled !== 0) fail('场景解压长度与文件头不一致，请重新下载。');
    const scene = await sink.finish();
    complete = true;
    return scene;
  } finally {
    signal?.removeEventListener('abort', endSink);
    sink.end();
    if (!complete) reader.cancel().catch(() => undefined);
  }
}

/**
 * Unpacks a compressed scene container into the plain scene. A blob without
 * the container magic is returned unchanged.
 */
export async function unpackSceneContainer(blob: Blob, signal?: AbortSignal): Promise<Blob> {
  const pause = makeYielder(signal);
  try {
    if (signal?.aborted) throw abortError('场景解压已取消');
    const head = new Uint8Array(await blob.slice(0, HEADER_BYTES).arrayBuffer());
    if (!hasContainerMagic(head)) return blob;
    const header = parseHeader(head);
    if (blob.size <= HEADER_BYTES) fail('场景压缩数据缺失，请重新下载。');
    if (typeof DecompressionStream !== 'function') fail('当前浏览器不支持场景解压，请更新浏览器后重试。');
    return await decodeStream(blob, header, pause, signal);
  } catch (error) {
    const message = (error as { message?: unknown } | null)?.message;
    if (typeof message === 'string' && message.startsWith('场景')) throw error;
    throw new ServiceError(CORRUPT, { cause: error });
  }
}
