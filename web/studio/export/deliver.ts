// Where a finished video goes: the work's folder in the desktop client
// (then shown in the file manager), else a browser download.
import { downloadBlob } from '../../shared/browser-download';
import { isDesktopClient } from '../../shared/desktop-bridge';
import { openWorksFolder, saveWorkFile, worksFolderName } from '../../library';
import type { MoveId } from '../moves';
import { browserFileName, desktopFileName } from './plan';

const REVOKE_AFTER_MS = 4000;
export const EXPORTS_FOLDER = 'exports';

export function exportFolder(jobId: string | undefined): string {
  return jobId ? worksFolderName(jobId) : EXPORTS_FOLDER;
}

export async function deliverVideo(file: Blob, shots: readonly MoveId[], jobId: string | undefined): Promise<void> {
  const now = Date.now();
  if (isDesktopClient()) {
    const folder = exportFolder(jobId);
    if (await saveWorkFile(folder, desktopFileName(now), file)) {
      await openWorksFolder(folder).catch((e) => console.warn('[导出] 无法打开文件夹：', e));
      return;
    }
  }
  downloadBlob(file, browserFileName(shots, now), REVOKE_AFTER_MS);
}
