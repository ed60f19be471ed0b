// How world files are fetched in this browser session: straight from the
// world file host, or through the site's "/world-file/" relay when that host
// cannot be reached from here. One probe per page decides; the answer is kept
// for the session.
import { CLOUD_SERVICE_ADDRESS } from '../service';
import type { WorldRecord } from './world-record';

export type WorldRoute = 'direct' | 'relay';

export const ROUTE_KEY = 'nelva-world-route';
const PROBE_LIMIT_MS = 2500;

const env = (import.meta as ImportMeta & { env?: Record<string, string | undefined> }).env ?? {};

/**
 * A file host fixed at build time, for a world service whose answers do not
 * name theirs; our service says where its file host is in every world.
 */
const BUILT_IN_FILE_HOST = env.VITE_LUMORA_WORLD_FILE_HOST?.trim() || undefined;

/** The site whose "/world-file/" relay is used when the page is not served by it. */
export const WORLD_SITE_ADDRESS = (env.VITE_LUMORA_WORLD_SITE?.trim() || CLOUD_SERVICE_ADDRESS).replace(/\/+$/, '');

export interface RouteServices {
  fileHost?: string;
  siteOrigin(): string;
  fetch: typeof fetch;
  session(): Storage | undefined;
}

function pageSiteOrigin(): string {
  const origin = globalThis.location?.origin ?? '';
  return /^https?:/.test(origin) ? origin : WORLD_SITE_ADDRESS;
}

function browserSession(): Storage | undefined {
  try {
    return globalThis.sessionStorage;
  } catch {
    return undefined;
  }
}

export const browserRouteServices = (): RouteServices => ({
  fileHost: BUILT_IN_FILE_HOST,
  siteOrigin: pageSiteOrigin,
  fetch: (...args) => globalThis.fetch(...args),
  session: browserSession,
});

/** The route state of one page: the decision and the single shared probe. */
export class WorldRouter {
  private route: WorldRoute | null = null;
  private probe: Promise<WorldRoute> | null = null;
  private readonly fileHosts = new Set<string>();

  constructor(private readonly services: RouteServices = browserRouteServices()) {
    this.learnFileHost(services.fileHost);
  }

  /** Adds a file host (as a service names it); its URLs are probed and relayed. */
  learnFileHost(host: string | undefined): void {
    if (host) this.fileHosts.add(host.replace(/\/*$/, '/'));
  }

  get current(): WorldRoute | null {
    return this.route ?? this.stored();
  }

  private fileHostOf(url: string | undefined): string | undefined {
    return url ? [...this.fileHosts].find((host) => url.startsWith(host)) : undefined;
  }

  isFileHostUrl(url: string | undefined): url is string {
    return this.fileHostOf(url) !== undefined;
  }

  /** The route for this page; a URL off the known file hosts decides nothing. */
  async choose(url: string | undefined, fileHost?: string): Promise<WorldRoute | null> {
    this.learnFileHost(fileHost);
    if (this.route) return this.route;
    const stored = this.stored();
    if (stored) return (this.route = stored);
    if (!this.isFileHostUrl(url)) return null;
    this.probe ??= this.runProbe(url);
    return this.probe;
  }

  forceRelay(): void {
    this.route = 'relay';
    this.probe = null;
    this.store('relay');
  }

  /** A file-host URL through the site's relay, in relay mode only. */
  relay(url: string): string;
  relay(url: string | undefined): string | undefined;
  relay(url: string | undefined): string | undefined {
    const host = this.current === 'relay' ? this.fileHostOf(url) : undefined;
    if (!url || !host) return url;
    return `${this.services.siteOrigin()}/world-file/${url.slice(host.length)}`;
  }

  private async runProbe(url: string): Promise<WorldRoute> {
    let route: WorldRoute = 'relay';
    try {
      const response = await this.services.fetch(url, {
        headers: { Range: 'bytes=0-1023' },
        cache: 'no-store',
        signal: AbortSignal.timeout(PROBE_LIMIT_MS),
      });
      await response.arrayBuffer();
      route = response.ok ? 'direct' : 'relay';
    } catch {
      route = 'relay';
    }
    this.route ??= route;
    this.store(this.route);
    return this.route;
  }

  private stored(): WorldRoute | null {
    try {
      const value = this.services.session()?.getItem(ROUTE_KEY);
      return value === 'direct' || value === 'relay' ? value : null;
    } catch {
      return null;
    }
  }

  private store(route: WorldRoute): void {
    try {
      this.services.session()?.setItem(ROUTE_KEY, route);
    } catch {
      // a session without storage decides again next page
    }
  }
}

export const worldRouter = new WorldRouter();
export const chooseWorldRoute = (url: string | undefined, fileHost?: string) => worldRouter.choose(url, fileHost);
/** The route decided with a world's thumbnail (else its smallest level), learning its file host. */
export const chooseRouteForWorld = (world: Pick<WorldRecord, 'thumbnail' | 'splats' | 'fileHost'>) =>
  worldRouter.choose(world.thumbnail ?? world.splats['100k'], world.fileHost);
export const forceWorldRelay = () => worldRouter.forceRelay();
export const relayWorldUrl = <U extends string | undefined>(url: U): U => worldRouter.relay(url) as U;
