// A chat model for page tests, as an OpenAI-compatible server would stream
// it: each answer to /v1/chat/completions is a series of server-sent events
// carrying its pieces, and an answer can hold before a piece until the test
// lets it go on.
import { createServer, type Server } from 'node:http';

export interface ScriptedAnswer {
  pieces: string[];
  /** The index of the piece the answer waits before, until `release`. */
  holdBefore?: number;
}

export interface ChatModel {
  url: string;
  /** Queues the next answer; `release` lets a held answer go on. */
  answer(next: ScriptedAnswer): { release(): void };
  stop(): Promise<void>;
}

const event = (delta: Record<string, unknown>, finish: string | null = null) =>
  `data: ${JSON.stringify({ object: 'chat.completion.chunk', choices: [{ index: 0, delta, finish_reason: finish }] })}\n\n`;

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startChatModel(port: number): Promise<ChatModel> {
  const queue: Array<{ script: ScriptedAnswer; released: Promise<void> }> = [];
  const server: Server = createServer((request, response) => {
    request.resume();
    request.on('end', async () => {
      const next = queue.shift();
      if (!next) {
        response.writeHead(500).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
      response.write(event({ role: 'assistant' }));
      for (const [index, piece] of next.script.pieces.entries()) {
        if (index === next.script.holdBefore) await next.released;
        response.write(event({ content: piece }));
        await pause(30);
      }
      response.end(event({}, 'stop') + 'data: [DONE]\n\n');
    });
  });
  await new Promise<void>((resolve) => server.listen(port, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${port}/v1`,
    answer(script) {
      let release = () => undefined as void;
      const released = new Promise<void>((resolve) => (release = resolve));
      queue.push({ script, released });
      return { release };
    },
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
