// Where the page and a work's service live: development pages, loopback
// services and the cloud deployment family.
import { CLOUD_SERVICE_ADDRESS, followCloudFamily, isLoopbackHost } from '../service';

const trimmed = (address: string) => address.replace(/\/+$/, '');

/** A page opened from a loopback host. */
export function isDevelopmentPage(): boolean {
  return isLoopbackHost(globalThis.location?.hostname ?? '');
}

export function hostOf(address: string): string {
  try {
    return new URL(address).hostname;
  } catch {
    return '';
  }
}

export function isLoopbackAddress(address: string): boolean {
  return isLoopbackHost(hostOf(address));
}

export function sameAddress(a: string, b: string): boolean {
  return trimmed(a) === trimmed(b);
}

export function isCloudAddress(address: string): boolean {
  return !!address && sameAddress(followCloudFamily(trimmed(address)), CLOUD_SERVICE_ADDRESS);
}
