// Build-time settings of the web client. Each can be overridden with a Vite
// environment variable; the defaults fit a local build that talks to the
// reference service started by `make run`.
const env = (import.meta as ImportMeta & { env?: Record<string, string | undefined> }).env ?? {};

function setting(value: string | undefined, fallback: string): string {
  const trimmed = value?.trim();
  return trimmed ? trimmed : fallback;
}

/**
 * Base URL of the built-in cloud reconstruction service. In a local build it
 * is the reference service on loopback, which every page of the build may
 * reach (a work stored there reopens from the desktop page too).
 */
export const CLOUD_SERVICE_ADDRESS = setting(env.VITE_LUMORA_CLOUD_ADDRESS, 'http://localhost:8000');

/** Address quoted in the message about an incomplete address; by default the build's own service. */
export const EXAMPLE_SERVICE_ADDRESS = setting(env.VITE_LUMORA_EXAMPLE_ADDRESS, CLOUD_SERVICE_ADDRESS);

/** Base URL of the public reverse-geocoding service. */
export const GEOCODE_BASE_URL = setting(env.VITE_LUMORA_GEOCODE_BASE_URL, 'https://api.bigdatacloud.net');

/** Address of the local engine on the user's own machine. */
export const LOCAL_ENGINE_ADDRESS = 'http://127.0.0.1:47821';

/** Default address of a development server. */
export const DEVELOPMENT_SERVICE_ADDRESS = 'http://localhost:8000';
