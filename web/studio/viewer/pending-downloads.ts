// TEMPORARY STAND-IN until the service client's fetchJobFile and the scene
// download module land: a plain streaming fetch with progress reports.
// Remove this file and import the real functions in scene-bytes.ts.
import type { DownloadProgress } from '../../scene/types';

interface Options {
  signal: AbortSignal;
  onProgress: (progress: DownloadProgress) => void;
}

export async function downloadSceneStandIn(url: string, { signal, onProgress }: Options): Promise<Blob> {
  const response = await fetch(url, { signal });
  if (!response.ok || !response.body) throw new Error('场景文件下载失败');
  const total = Number(response.headers.get('content-length')) || 0;
  const reader = response.body.getReader();
  const parts: Uint8Array[] = [];
  let received = 0;
  onProgress({ received, total, retry: 0, lossless: false });
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(value);
    received += value.length;
    onProgress({ received, total, retry: 0, lossless: false });
  }
  return new Blob(parts as BlobPart[]);
}

export function fetchJobFileStandIn(jobId: string, name: string, address: string, options: Options): Promise<Blob> {
  return downloadSceneStandIn(`${address}/file/${encodeURIComponent(jobId)}/${encodeURIComponent(name)}`, options);
}
