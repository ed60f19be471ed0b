// Where the desktop client is downloaded from; deployment settings that a
// build can override with Vite environment variables.
const env = (import.meta as ImportMeta & { env?: Record<string, string | undefined> }).env ?? {};

const setting = (value: string | undefined, fallback: string) => value?.trim() || fallback;

export const INSTALLER_NAME = 'Lumora-Setup.exe';

/** The release page with notes and checksums. */
export const RELEASE_PAGE = setting(env.VITE_LUMORA_RELEASE_PAGE, 'https://github.com/lumora-app/lumora/releases/latest');

/** The installer on the release page. */
export const INSTALLER_URL = setting(env.VITE_LUMORA_INSTALLER_URL, `${RELEASE_PAGE}/download/${INSTALLER_NAME}`);

/** A mirrored copy of the installer for mainland China. */
export const MIRROR_INSTALLER_URL = setting(env.VITE_LUMORA_MIRROR_INSTALLER_URL, `https://download.lumora.cn/latest/${INSTALLER_NAME}`);

export function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}
