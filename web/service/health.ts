// Health checks of the configured service and of the local engine, and warm-up.
import { currentServiceAddress } from './address';
import { LOCAL_ENGINE_ADDRESS } from './build-settings';
import { serviceRequest, jsonInit } from './request';

export interface HealthRecord {
  ok: boolean;
  device?: string;
  enhance: boolean;
  serverless: boolean;
  assist: boolean;
  assist_vision: boolean;
  assist_search: boolean;
  world: boolean;
}

const UNHEALTHY: HealthRecord = {
  ok: false,
  enhance: false,
  serverless: false,
  assist: false,
  assist_vision: false,
  assist_search: false,
  world: false,
};

/** Asks `/healthz`; never throws, any failure gives `ok: false`. */
export async function checkHealth(address: string = currentServiceAddress(), signal?: AbortSignal): Promise<HealthRecord> {
  try {
    const body = await serviceRequest<Record<string, unknown>>('/healthz', { signal }, address, 20_000);
    return {
      ok: body.ok === true,
      device: typeof body.device === 'string' ? body.device : undefined,
      enhance: Boolean(body.enhance),
      serverless: Boolean(body.serverless),
      assist: body.assist === true,
      assist_vision: body.assist_vision === true,
      assist_search: body.assist_search === true,
      world: body.world === true,
    };
  } catch {
    return { ...UNHEALTHY };
  }
}

export interface LocalEngineHealth {
  phase: string;
  device?: string;
  message?: string;
}

/** Probes the local engine; null when no engine of ours answers. */
export async function checkLocalEngine(address: string = LOCAL_ENGINE_ADDRESS): Promise<LocalEngineHealth | null> {
  try {
    const response = await fetch(`${address}/healthz`, { cache: 'no-store', signal: AbortSignal.timeout(3_000) });
    if (!response.ok) return null;
    const body = (await response.json()) as Record<string, unknown> | null;
    if (!body || body.engine !== 'lumora-local-engine') return null;
    return {
      phase: typeof body.phase === 'string' ? body.phase : '',
      device: typeof body.device === 'string' ? body.device : undefined,
      message: typeof body.message === 'string' ? body.message : undefined,
    };
  } catch {
    return null;
  }
}

const WARM_INTERVAL_MS = 180_000;
const LOOPBACK_ADDRESS = /^https?:\/\/(127\.0\.0\.1|localhost)(:|\/|$)/;
let lastWarmUp: number | null = null;

/** Wakes the cloud service, at most once every 180 s for the whole page. */
export async function warmUp(address: string = currentServiceAddress(), now = Date.now()): Promise<void> {
  if (!address || LOOPBACK_ADDRESS.test(address)) return;
  if (lastWarmUp !== null && now - lastWarmUp < WARM_INTERVAL_MS) return;
  const sentAt = now;
  lastWarmUp = sentAt;
  try {
    await serviceRequest('/warm', jsonInit('POST', '{}'), address, 20_000, false);
  } catch {
    if (lastWarmUp === sentAt) lastWarmUp = null;
  }
}
