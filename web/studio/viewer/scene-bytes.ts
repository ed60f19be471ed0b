// Where the studio gets a scene's bytes: through the service's job-file fetch
// when a job id names the file, else the resumable download of the URL.
import { downloadScene, fetchJobFile, type DownloadProgress } from '../../scene';

export interface SceneRequest {
  url: string;
  jobId?: string;
  backendUrl?: string;
}

export interface SceneFetchOptions {
  signal: AbortSignal;
  onProgress: (progress: DownloadProgress) => void;
  restart: boolean;
}

/** Last path segment of a non-blob URL, percent-decoded; empty when there is none. */
export function sceneFileName(url: string, base: string): string {
  if (url.startsWith('blob:')) return '';
  try {
    const path = new URL(url, base).pathname;
    return decodeURIComponent(path.slice(path.lastIndexOf('/') + 1));
  } catch {
    return '';
  }
}

/** Identity under which the cached scene bytes may be reused. */
export function sceneIdentity({ url, jobId, backendUrl }: SceneRequest, base: string): string {
  const name = sceneFileName(url, base);
  return jobId && name ? `${backendUrl ?? ''}::${jobId}::${name}` : url;
}

export async function fetchSceneBytes(req: SceneRequest, base: string, options: SceneFetchOptions): Promise<Uint8Array> {
  const name = sceneFileName(req.url, base);
  const blob =
    req.jobId && name
      ? await fetchJobFile(req.jobId, name, req.backendUrl ?? '', options)
      : await downloadScene(req.url, options);
  return new Uint8Array(await blob.arrayBuffer());
}
