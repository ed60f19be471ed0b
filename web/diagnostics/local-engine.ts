// The local engine's health answer, read as the panel's "本机引擎" result. The
// engine may simply not be started yet, so every way it fails to answer as
// itself is a warning with the way out, never a failure.
import { ok, warn, type CheckResult } from './result';

const ENGINE_ID = 'lumora-local-engine';
const ANSWER_LIMIT_MS = 3000;
export const ENGINE_NOT_ANSWERING = '本机引擎未响应 · 可进入主界面启动后重新检查';

/** The engine's own health body, or null when the address answered otherwise or not at all. */
async function engineHealth(address: string, signal: AbortSignal): Promise<Record<string, unknown> | null> {
  try {
    const response = await fetch(`${address}/healthz`, { cache: 'no-store', signal: AbortSignal.any([signal, AbortSignal.timeout(ANSWER_LIMIT_MS)]) });
    if (!response.ok) return null;
    const body = (await response.json()) as Record<string, unknown> | null;
    return body?.engine === ENGINE_ID ? body : null;
  } catch {
    return null;
  }
}

export async function localEngineCheck(address: string, signal: AbortSignal): Promise<CheckResult> {
  const body = await engineHealth(address, signal);
  if (!body) return warn(ENGINE_NOT_ANSWERING);
  const device = typeof body.device === 'string' && body.device ? body.device : '显卡未知';
  return body.phase === 'ready' ? ok(`已就绪 · ${device}`) : warn(`尚未就绪 · ${device}`);
}
