// Reading a streamed answer however its bytes are cut: the reply text grows
// piece by piece, the final answer wins, and an error or a cut-off stream
// ends in a service error.
import { describe, expect, it } from 'vitest';
import { readAnswerStream } from './answer-stream';
import { ServiceError } from './errors';

const events = (...objects: unknown[]) => objects.map((object) => `data: ${JSON.stringify(object)}\n\n`).join('');

/** A response whose body arrives in chunks of `size` bytes, cut anywhere, even inside a character. */
function streamed(text: string, size: number, type = 'text/event-stream'): Response {
  const bytes = new TextEncoder().encode(text);
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (let at = 0; at < bytes.length; at += size) controller.enqueue(bytes.slice(at, at + size));
      controller.close();
    },
  });
  return new Response(body, { headers: { 'Content-Type': type } });
}

async function read(text: string, size: number, type?: string) {
  const seen: string[] = [];
  const result = await readAnswerStream(streamed(text, size, type), (soFar) => seen.push(soFar)).then(
    (answer) => ({ answer }),
    (error: unknown) => ({ error }),
  );
  return { seen, ...result };
}

describe('answer stream', () => {
  const answer = { reply: '去作品库看看', mood: 'happy', actions: [{ type: 'navigate', page: 'gallery' }] };

  it.each([1, 5, 4096])('grows the reply and ends with the answer, read in chunks of %i bytes', async (size) => {
    const text = ': keep-alive\n\n' + events({ delta: '去' }, { delta: '作品库' }, { delta: '看看' }, { answer });
    const expected = { seen: ['去', '去作品库', '去作品库看看'], answer };
    expect(await read(text, size)).toEqual(expected);
    // other line ends read the same, and an event may span several data lines
    expect(await read(text.replace(/\n/g, '\r\n'), size)).toEqual(expected);
    expect(await read(text.replace(/\n/g, '\r'), size)).toEqual(expected);
    expect(await read(events({ delta: '去作品库看看' }).replace('{"delta":', '{"delta":\ndata: ') + events({ answer }), size)).toMatchObject({ answer });
  });

  it('ends in a service error on an error event or a stream cut off before its answer', async () => {
    const failed = await read(events({ delta: '我' }, { error: '对话模型服务当前繁忙，请稍后重试。', status: 503 }), 7);
    expect(failed.seen).toEqual(['我']);
    expect(failed).toMatchObject({ error: { message: '对话模型服务当前繁忙，请稍后重试。', status: 503 } });
    const cut = await read(events({ delta: '我想' }), 3);
    expect('error' in cut && cut.error).toBeInstanceOf(ServiceError);
    expect(cut).toMatchObject({ seen: ['我想'], error: { message: '' } });
  });

  it('reads an answer given in one piece as JSON', async () => {
    expect(await read(JSON.stringify(answer), 3, 'application/json')).toEqual({ seen: [], answer });
  });
});
