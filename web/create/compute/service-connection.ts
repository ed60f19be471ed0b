// The connection to the reconstruction service: which address is in force,
// its health (checked on start, on a change and on demand, never
// periodically) and, on development pages, the choice of service source.
import { currentServiceAddress, isLoopbackHost, saveServiceAddress } from '../../service/address';
import { CLOUD_SERVICE_ADDRESS, DEVELOPMENT_SERVICE_ADDRESS } from '../../service/build-settings';
import { checkHealth } from '../../service/health';
import { createStore, sameRecord } from '../store';
import { readKey, writeKey } from './storage';

export type CloudHealth = 'unknown' | 'checking' | 'ok' | 'fail';
export type ServiceSource = 'beam' | 'local';

export const SOURCE_KEY = 'nelva-source-v3';
export const sourceAddressKey = (source: ServiceSource) => `nelva-source-url-${source}`;

export const SERVICE_SOURCES: Record<ServiceSource, { name: string; subtitle: string; address: string }> = {
  beam: { name: '云端', subtitle: '参考重建服务 · CPU', address: CLOUD_SERVICE_ADDRESS },
  local: { name: '本地', subtitle: '本机上运行的重建服务', address: DEVELOPMENT_SERVICE_ADDRESS },
};

export interface ServiceConnection {
  address: string;
  source: ServiceSource;
  health: CloudHealth;
  device: string;
  assist: boolean;
  assistVision: boolean;
  world: boolean;
}

export const serviceConnectionStore = createStore<ServiceConnection>(
  { address: '', source: 'beam', health: 'unknown', device: '', assist: false, assistVision: false, world: false },
  sameRecord,
);

/** A page opened from a loopback host offers the development settings. */
export function isDevelopmentPage(): boolean {
  return isLoopbackHost(globalThis.location?.hostname ?? '');
}

let checkSequence = 0;
let started = false;

/** Checks the health of the address in force; only the newest answer counts. */
export async function checkService(): Promise<void> {
  const sequence = ++checkSequence;
  const { address } = serviceConnectionStore.get();
  if (!address) {
    serviceConnectionStore.update({ health: 'unknown', world: false });
    return;
  }
  serviceConnectionStore.update({ health: 'checking' });
  const record = await checkHealth(address);
  if (sequence !== checkSequence) return;
  serviceConnectionStore.update({
    health: record.ok ? 'ok' : 'fail',
    device: record.device ?? '',
    assist: record.assist,
    assistVision: record.assist_vision,
    world: record.world,
  });
}

function useAddress(address: string, source: ServiceSource): void {
  serviceConnectionStore.update({ address, source });
  void checkService();
}

/** Settles the address in force and checks it; later calls do nothing. */
export function startServiceConnection(): void {
  if (started) return;
  started = true;
  const stored = readKey(SOURCE_KEY);
  if (!isDevelopmentPage() || (stored !== 'beam' && stored !== 'local')) {
    writeKey(SOURCE_KEY, 'beam');
    return useAddress(saveServiceAddress(CLOUD_SERVICE_ADDRESS), 'beam');
  }
  useAddress(currentServiceAddress(), stored);
}

/** Development pages: switches to a source and its last applied address. */
export function selectServiceSource(source: ServiceSource): void {
  writeKey(SOURCE_KEY, source);
  const address = saveServiceAddress(readKey(sourceAddressKey(source)) || SERVICE_SOURCES[source].address);
  useAddress(address, source);
}

/** Development pages: applies a typed address; throws with the rule's message. */
export function applyServiceAddress(text: string): void {
  const address = saveServiceAddress(text);
  const { source } = serviceConnectionStore.get();
  writeKey(sourceAddressKey(source), address);
  useAddress(address, source);
}
