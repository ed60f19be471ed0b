// Where a world screenshot goes: the work's folder in the desktop client,
// else a browser download.
import { saveWorkFile, worksFolderName } from '../library';
import { downloadBlob } from '../shared/browser-download';
import { isDesktopClient } from '../shared/desktop-bridge';

const REVOKE_AFTER_MS = 4000;

export const SAVED_TO_FOLDER = '已存到这件作品的文件夹';
export const DOWNLOADED = '截图已下载';

/** Saves the PNG and returns the message to show. */
export async function deliverScreenshot(png: Blob, jobId: string, now = Date.now()): Promise<string> {
  if (isDesktopClient() && (await saveWorkFile(worksFolderName(jobId), `world_${now}.png`, png))) return SAVED_TO_FOLDER;
  downloadBlob(png, `Lumora_世界_${now}.png`, REVOKE_AFTER_MS);
  return DOWNLOADED;
}
