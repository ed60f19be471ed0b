// The glass tiles' worker: receives the offscreen canvas, then commands.
import { runGlass, type GlassCommand, type GlassInit, type GlassReply } from './renderer';

const scope = self as unknown as { postMessage(message: GlassReply): void; onmessage: ((event: MessageEvent) => void) | null };
let handle: ((command: GlassCommand) => void) | null = null;

scope.onmessage = (event: MessageEvent<GlassInit | GlassCommand>) => {
  const message = event.data;
  if (message.type === 'init') {
    try {
      handle = runGlass(message, (reply) => scope.postMessage(reply));
    } catch (error) {
      scope.postMessage({ type: 'failed', message: String(error) });
    }
  } else {
    handle?.(message);
  }
};
