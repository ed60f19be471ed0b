// Where the page and a work's service live: development pages, loopback
// services and the cloud deployment family.
import { isDesktopClient } from '../shared/desktop-bridge';
import { CLOUD_SERVICE_ADDRESS, LOCAL_ENGINE_ADDRESS, followCloudFamily, isLoopbackHost } from '../service';

const LOCAL_ENGINE_WORK = '这是本机显卡生成的作品，请在 Windows 客户端里打开。';
const DEVELOPMENT_WORK = '这是本地开发服务中的作品，请在原电脑的本地页面打开并保存。';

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

/** What decides which loopback services this page can reach. */
export interface PageReach {
  developmentPage: boolean;
  desktopClient: boolean;
  /** The service this build has built in; a local build's is on loopback. */
  builtInAddress: string;
}

export function currentPageReach(): PageReach {
  return { developmentPage: isDevelopmentPage(), desktopClient: isDesktopClient(), builtInAddress: CLOUD_SERVICE_ADDRESS };
}

/**
 * Why the files of a work on `address` cannot be fetched from this page, or
 * null when they can. A loopback service is reached by a development page,
 * by every page of the build that has it built in, and, for the local
 * engine, by the desktop client; from anywhere else it is someone else's
 * machine.
 */
export function unreachableReason(address: string, page: PageReach = currentPageReach()): string | null {
  if (page.developmentPage || !isLoopbackAddress(address)) return null;
  if (sameAddress(address, page.builtInAddress)) return null;
  const isEngine = sameAddress(address, LOCAL_ENGINE_ADDRESS);
  if (isEngine && page.desktopClient) return null;
  return isEngine ? LOCAL_ENGINE_WORK : DEVELOPMENT_WORK;
}
