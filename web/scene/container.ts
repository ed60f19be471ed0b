// Unpacking of the compressed scene container: a 20-byte header followed by
// one gzip stream of byte-plane (optionally XOR-delta) coded record blocks.
import { ServiceError, abortError } from '../service/errors';

const MAGIC = [0x4c, 0x4d, 0x53, 0x47, 0x5a, 0x30, 0x30, 0x31]; // "LMSGZ001"
const HEADER_BYTES = 20;
const RECORD_BYTES = 32;
const MAX_LENGTH = 320 * 1024 * 1024;
const MAX_BLOCK_RECORDS = 65_536;
const PIECE_BYTES = 2 * 1024 * 1024;
const YIELD_AFTER_MS = 10;
const YIELD_EVERY_RECORDS = 256;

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

/** Collects decoded bytes in pieces of at most 2 MiB. */
class PieceWriter {
  readonly pieces: Uint8Array<ArrayBuffer>[] = [];
  private piece: Uint8Array<ArrayBuffer> = new Uint8Array(0);
  private used = 0;
  written = 0;

  constructor(private readonly length: number) {}

  private nextPieceIfFull(): void {
    if (this.used < this.piece.length) return;
    this.piece = new Uint8Array(Math.min(PIECE_BYTES, this.length - this.written));
    this.pieces.push(this.piece);
    this.used = 0;
  }

  /** Room for `size` bytes inside the current piece, to decode into directly; null when it does not fit. */
  reserve(size: number): Uint8Array | null {
    this.nextPieceIfFull();
    return this.used + size <= this.piece.length ? this.piece.subarray(this.used, this.used + size) : null;
  }

  /** Counts `size` bytes written into the room given by `reserve`. */
  commit(size: number): void {
    this.used += size;
    this.written += size;
  }

  write(bytes: Uint8Array): void {
    let offset = 0;
    while (offset < bytes.length) {
      this.nextPieceIfFull();
      const take = Math.min(bytes.length - offset, this.piece.length - this.used);
      this.piece.set(bytes.subarray(offset, offset + take), this.used);
      this.used += take;
      this.written += take;
      offset += take;
    }
  }
}

/**
 * Decodes records [start, end) of a block of `n` records from planes into
 * `out`, plane by plane: byte k of record t sits at k × n + t, and with the XOR
 * transform each record is XORed with the one decoded before it.
 */
function decodeRecords(block: Uint8Array, n: number, xor: boolean, out: Uint8Array, start: number, end: number): void {
  for (let k = 0; k < RECORD_BYTES; k++) {
    let src = k * n + start;
    let dst = start * RECORD_BYTES + k;
    const stop = k * n + end;
    if (xor) {
      let value = start > 0 ? out[dst - RECORD_BYTES] : 0;
      for (; src < stop; src++, dst += RECORD_BYTES) out[dst] = value ^= block[src];
    } else {
      for (; src < stop; src++, dst += RECORD_BYTES) out[dst] = block[src];
    }
  }
}

/** Decodes one block, pausing between runs of records. */
async function decodeBlock(block: Uint8Array, n: number, xor: boolean, out: Uint8Array, pause: Yielder): Promise<void> {
  for (let start = 0; start < n; start += YIELD_EVERY_RECORDS) {
    decodeRecords(block, n, xor, out, start, Math.min(n, start + YIELD_EVERY_RECORDS));
    await pause();
  }
}

async function decodeStream(blob: Blob, header: ContainerHeader, pause: Yielder): Promise<Uint8Array<ArrayBuffer>[]> {
  const { length, blockRecords, transform } = header;
  const reader = blob.slice(HEADER_BYTES).stream().pipeThrough(new DecompressionStream('gzip')).getReader();
  const writer = new PieceWriter(length);
  const fullBlock = Math.min(RECORD_BYTES * blockRecords, length);
  const block = new Uint8Array(fullBlock);
  const decoded = new Uint8Array(fullBlock);
  let blockLength = fullBlock;
  let filled = 0;
  let inflated = 0;
  let complete = false;
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      if (inflated + value.length > length) fail('场景解压数据超过文件头长度，已停止加载。');
      inflated += value.length;
      for (let offset = 0; offset < value.length; ) {
        const take = Math.min(blockLength - filled, value.length - offset);
        block.set(value.subarray(offset, offset + take), filled);
        filled += take;
        offset += take;
        if (filled < blockLength) break;
        const n = blockLength / RECORD_BYTES;
        const room = writer.reserve(blockLength);
        await decodeBlock(block, n, transform === 2, room ?? decoded, pause);
        if (room) writer.commit(blockLength);
        else writer.write(decoded.subarray(0, blockLength));
        filled = 0;
        blockLength = Math.min(fullBlock, length - writer.written);
        await pause();
      }
      await pause();
    }
    if (inflated !== length || writer.written !== length || filled !== 0) fail('场景解压长度与文件头不一致，请重新下载。');
    complete = true;
    return writer.pieces;
  } finally {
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
    const pieces = await decodeStream(blob, header, pause);
    return new Blob(pieces, { type: 'application/octet-stream' });
  } catch (error) {
    const message = (error as { message?: unknown } | null)?.message;
    if (typeof message === 'string' && message.startsWith('场景')) throw error;
    throw new ServiceError(CORRUPT, { cause: error });
  }
}
