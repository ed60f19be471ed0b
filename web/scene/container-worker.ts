// Worker that decodes container blocks while the page inflates the next ones.
// Messages in: start {length, xor}, block {block}, finish; out: done {blob} or failed.
// After a clean finish the page may start the next scene on the same worker.
import { BlockDecoder } from './plane-decoder';

export type DecoderRequest = { type: 'start'; length: number; xor: boolean } | { type: 'block'; block: Uint8Array } | { type: 'finish' };
export type DecoderAnswer = { type: 'done'; blob: Blob } | { type: 'failed'; message: string };

let decoder: BlockDecoder | null = null;
let failed = false;

function answer(message: DecoderAnswer): void {
  (self as unknown as Worker).postMessage(message);
}

async function finish(done: BlockDecoder): Promise<DecoderAnswer> {
  if (done.written !== done.length) return { type: 'failed', message: 'short scene' };
  return { type: 'done', blob: await done.toBlob() };
}

self.onmessage = (event: MessageEvent<DecoderRequest>) => {
  if (failed) return;
  const request = event.data;
  const fail = (error: unknown) => {
    failed = true;
    answer({ type: 'failed', message: String(error) });
  };
  try {
    if (request.type === 'start') decoder = new BlockDecoder(request.length, request.xor);
    else if (!decoder) throw new Error('decoder not started');
    else if (request.type === 'block') for (const _run of decoder.decode(request.block));
    else {
      finish(decoder).then(answer, fail);
      decoder = null; // the blob holds the pieces now; an idle worker keeps nothing
    }
  } catch (error) {
    fail(error);
  }
};
