import { GEOCODE_BASE_URL } from '../../service/build-settings';

const GEOCODE_TIMEOUT_MS = 8_000;

/** A place name for a position, or undefined when the service gives none. */
export async function reverseGeocode(lat: number, lon: number, baseUrl: string = GEOCODE_BASE_URL): Promise<string | undefined> {
  try {
    const query = new URLSearchParams({ latitude: String(lat), longitude: String(lon), localityLanguage: 'zh-Hans' });
    const response = await fetch(`${baseUrl}/data/reverse-geocode-client?${query}`, { signal: AbortSignal.timeout(GEOCODE_TIMEOUT_MS) });
    if (!response.ok) return undefined;
    const body = (await response.json()) as Record<string, unknown>;
    const parts = [body.countryCode === 'CN' ? undefined : body.countryName, body.principalSubdivision, body.city, body.locality];
    const names: string[] = [];
    for (const part of parts) {
      const name = typeof part === 'string' ? part.trim() : '';
      if (name && !names.includes(name)) names.push(name);
    }
    return names.join(' · ');
  } catch {
    return undefined;
  }
}
