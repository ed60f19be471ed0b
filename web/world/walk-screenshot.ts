// Where a world screenshot goes: the work's folder in the desktop client,
// else a browser download.
import { saveWorkFile, worksFolderName } from '../library';
import { isDesktopClient } from '../shared/desktop-bridge';

const REVOKE_AFTER_MS = 4000;

export const SAVED_TO_FOLDER = '已存到这件作品的文件夹';
export const DOWNLOADED = '截图已下载';

function download(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), REVOKE_AFTER_MS);
}

/** Saves the PNG and returns the message to show. */
export async function deliverScreenshot(png: Blob, jobId: string, now = Date.now()): Promise<string> {
  if (isDesktopClient() && (await saveWorkFile(worksFolderName(jobId), `world_${now}.png`, png))) return SAVED_TO_FOLDER;
  download(png, `Lumora_世界_${now}.png`);
  return DOWNLOADED;
}
