// Service addresses: validation, the cloud deployment family and the saved choice.
import { CLOUD_SERVICE_ADDRESS, EXAMPLE_SERVICE_ADDRESS } from './build-settings';
import { ServiceError } from './errors';

export const SERVICE_ADDRESS_KEY = 'nelva-backend-v3';

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);

/** What address rules depend on besides the text itself. */
export interface AddressEnvironment {
  cloudAddress: string;
  exampleAddress: string;
  /** Protocol of the page, e.g. "https:"; empty outside a page. */
  pageProtocol: string;
}

export function defaultAddressEnvironment(): AddressEnvironment {
  return {
    cloudAddress: CLOUD_SERVICE_ADDRESS,
    exampleAddress: EXAMPLE_SERVICE_ADDRESS,
    pageProtocol: globalThis.location?.protocol ?? '',
  };
}

const FAMILY_LABEL = /^(.+)-v\d+$/;

/** The family a cloud deployment belongs to ("stem|domain"), or null. */
function cloudFamily(address: string): string | null {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.protocol !== 'https:') return null;
  const [first, ...rest] = url.hostname.split('.');
  const match = FAMILY_LABEL.exec(first ?? '');
  if (!match || rest.length < 2) return null;
  return `${match[1]}|${rest.join('.')}`;
}

function trimAddress(text: string): string {
  return text.trim().replace(/\/+$/, '');
}

/** Replaces an address of the built-in cloud family by the built-in address. */
export function followCloudFamily(address: string, cloudAddress = CLOUD_SERVICE_ADDRESS): string {
  const family = cloudFamily(address);
  if (family && family === cloudFamily(cloudAddress)) return trimAddress(cloudAddress);
  return address;
}

export function isLoopbackHost(hostname: string): boolean {
  return LOOPBACK_HOSTS.has(hostname);
}

/** Validates and normalises a typed service address; throws a ServiceError. */
export function normalizeServiceAddress(text: string, env: AddressEnvironment = defaultAddressEnvironment()): string {
  const address = followCloudFamily(trimAddress(text ?? ''), env.cloudAddress);
  if (!address) return '';
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    throw new ServiceError(`请输入完整的后端地址，例如 ${env.exampleAddress}。`, { transient: false });
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.username || url.password || url.search || url.hash || address.includes('?') || address.includes('#')) {
    throw new ServiceError('后端地址只支持 HTTP / HTTPS，不能包含密钥、查询参数或片段。', { transient: false });
  }
  if (env.pageProtocol === 'https:' && url.protocol === 'http:' && !isLoopbackHost(url.hostname)) {
    throw new ServiceError('线上页面需要 HTTPS 后端地址。', { transient: false });
  }
  return address;
}

function readStoredAddress(): string | null {
  try {
    return globalThis.localStorage?.getItem(SERVICE_ADDRESS_KEY) ?? null;
  } catch {
    return null;
  }
}

/** The address in use: a development page's saved choice, else the built-in cloud. */
export function currentServiceAddress(): string {
  const hostname = globalThis.location?.hostname ?? '';
  if (isLoopbackHost(hostname)) {
    const stored = readStoredAddress();
    if (stored !== null) return stored;
  }
  return CLOUD_SERVICE_ADDRESS;
}

export function saveServiceAddress(text: string): string {
  const address = normalizeServiceAddress(text);
  try {
    globalThis.localStorage?.setItem(SERVICE_ADDRESS_KEY, address);
  } catch {
    // storage may be unavailable; the address still applies to this call
  }
  return address;
}

/** The full URL of a request path; fails when no service is configured. */
export function serviceUrl(address: string, path: string): string {
  const base = normalizeServiceAddress(address);
  if (!base) throw new ServiceError('请先填写重建服务地址，或选择已启动的本地算力。', { transient: false });
  return base + path;
}
