// Decoding of the container's payload blocks (byte planes, optionally XOR
// delta) into the plain scene, shared by the page and the decoding worker.
import { StreamedBlob } from './streamed-blob';

export const RECORD_BYTES = 32;
const WORDS_PER_RECORD = RECORD_BYTES / 4;
const PIECE_BYTES = 2 * 1024 * 1024;
/** Records decoded between two chances to pause. */
const RUN_RECORDS = 4096;

/**
 * Decodes records [start, end) of a block of `n` records from planes into
 * `out`: byte k of record t sits at k × n + t, and with the XOR transform each
 * record is XORed with the one decoded before it. Works a 32-bit word (four
 * planes) at a time on little-endian hosts (every platform the page runs
 * on), which XORs the same bytes as byte by byte would.
 */
function decodeRecords(block: Uint8Array, n: number, xor: boolean, out: Uint32Array, start: number, end: number): void {
  for (let w = 0; w < WORDS_PER_RECORD; w++) {
    const p0 = 4 * w * n;
    const p1 = p0 + n;
    const p2 = p1 + n;
    const p3 = p2 + n;
    let dst = start * WORDS_PER_RECORD + w;
    if (xor) {
      let value = start > 0 ? out[dst - WORDS_PER_RECORD] : 0;
      for (let t = start; t < end; t++, dst += WORDS_PER_RECORD) {
        value ^= block[p0 + t] | (block[p1 + t] << 8) | (block[p2 + t] << 16) | (block[p3 + t] << 24);
        out[dst] = value;
      }
    } else {
      for (let t = start; t < end; t++, dst += WORDS_PER_RECORD) {
        out[dst] = block[p0 + t] | (block[p1 + t] << 8) | (block[p2 + t] << 16) | (block[p3 + t] << 24);
      }
    }
  }
}

/** Collects decoded bytes in pieces of at most 2 MiB (never one array of the whole scene). */
class PieceWriter {
  private readonly output = new StreamedBlob('application/octet-stream');
  private piece: Uint8Array<ArrayBuffer> = new Uint8Array(0);
  private used = 0;
  written = 0;

  constructor(private readonly length: number) {}

  private nextPieceIfFull(): void {
    if (this.used < this.piece.length) return;
    this.piece = new Uint8Array(Math.min(PIECE_BYTES, this.length - this.written));
    this.used = 0;
  }

  private passOnIfFull(): void {
    if (this.used === this.piece.length && this.used > 0) this.output.add(this.piece);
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
    this.passOnIfFull();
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
      this.passOnIfFull();
    }
  }

  /** The blob of every piece; call once all bytes are written. */
  finish(): Promise<Blob> {
    return this.output.close();
  }

  abandon(): void {
    this.output.abandon();
  }
}

/** Turns whole payload blocks, in order, into the plain scene. */
export class BlockDecoder {
  private readonly writer: PieceWriter;
  private scratch: Uint8Array = new Uint8Array(0);

  constructor(
    readonly length: number,
    private readonly xor: boolean,
  ) {
    this.writer = new PieceWriter(length);
  }

  get written(): number {
    return this.writer.written;
  }

  /** Decodes one block of `block.length / 32` records; yields between runs so a caller may pause. */
  *decode(block: Uint8Array): Generator<void, void, void> {
    const size = block.length;
    if (size % RECORD_BYTES !== 0 || this.writer.written + size > this.length) throw new RangeError('block beyond the scene length');
    const room = this.writer.reserve(size);
    if (!room && this.scratch.length < size) this.scratch = new Uint8Array(size);
    const target = room ?? this.scratch;
    // pieces start at multiples of 32 bytes, so every target is 32-bit aligned
    const words = new Uint32Array(target.buffer, target.byteOffset, size / 4);
    const n = size / RECORD_BYTES;
    for (let start = 0; start < n; start += RUN_RECORDS) {
      decodeRecords(block, n, this.xor, words, start, Math.min(n, start + RUN_RECORDS));
      yield;
    }
    if (room) this.writer.commit(size);
    else this.writer.write(target.subarray(0, size));
  }

  /** The plain scene; call once every block is decoded. */
  toBlob(): Promise<Blob> {
    return this.writer.finish();
  }

  /** Drops a scene that will not be finished. */
  abandon(): void {
    this.writer.abandon();
  }
}
