// Reads a photo's bytes with progress and notices reads that stall, as
// happens while a cloud photo library is still downloading the file.

export interface ReadProgress {
  read: number;
  total: number;
  stalled: boolean;
}

export const MESSAGE_UNREADABLE = '无法读取这张照片。如果它存放在 iCloud，请先在 iCloud 照片里下载到本机，或换一张照片。';

const STALL_MS = 6_000;
const STALL_CHECK_MS = 1_000;

class ReadCancelled extends Error {}

async function readStream(file: Blob, signal: AbortSignal | undefined, onChunk: (chunk: Uint8Array) => void): Promise<BlobPart[]> {
  const reader = file.stream().getReader();
  const onAbort = () => reader.cancel().catch(() => undefined);
  signal?.addEventListener('abort', onAbort, { once: true });
  const chunks: BlobPart[] = [];
  try {
    for (;;) {
      if (signal?.aborted) throw new ReadCancelled();
      const { value, done } = await reader.read();
      if (signal?.aborted) throw new ReadCancelled();
      if (done) return chunks;
      chunks.push(value as Uint8Array<ArrayBuffer>);
      onChunk(value);
    }
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
}

/** The file's bytes as a new blob of the same type. */
export async function readPhoto(file: Blob, onProgress?: (progress: ReadProgress) => void, signal?: AbortSignal): Promise<Blob> {
  const progress: ReadProgress = { read: 0, total: file.size, stalled: false };
  const report = () => onProgress?.({ ...progress });
  let lastChunkAt = Date.now();
  report();
  const timer = setInterval(() => {
    const stalled = Date.now() - lastChunkAt > STALL_MS;
    if (stalled !== progress.stalled) {
      progress.stalled = stalled;
      report();
    }
  }, STALL_CHECK_MS);
  try {
    if (signal?.aborted) throw new ReadCancelled();
    let parts: BlobPart[];
    if (typeof file.stream === 'function') {
      parts = await readStream(file, signal, (chunk) => {
        lastChunkAt = Date.now();
        progress.read += chunk.length;
        progress.stalled = false;
        report();
      });
    } else {
      parts = [await file.arrayBuffer()];
      progress.read = file.size;
      report();
    }
    return new Blob(parts, { type: file.type });
  } catch (error) {
    if (error instanceof ReadCancelled || signal?.aborted) throw new DOMException('已取消', 'AbortError');
    throw new Error(MESSAGE_UNREADABLE, { cause: error });
  } finally {
    clearInterval(timer);
  }
}
