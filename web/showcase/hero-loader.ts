// Gets a scene file's bytes for the landing view: the prefetched blob when
// there is one, else a HEAD check and a streamed download with progress.
import { takePrefetchedScene } from './scene-file';

export const SCENE_UNAVAILABLE = 'Scene unavailable';

export type ProgressReport = { phase: 'download' | 'process'; percent: number | null };

export async function sceneBytes(
  path: string,
  signal: AbortSignal,
  onProgress: (p: ProgressReport) => void,
): Promise<Uint8Array> {
  const prefetched = takePrefetchedScene(path);
  if (prefetched) return new Uint8Array(await prefetched.arrayBuffer());
  const head = await fetch(path, { method: 'HEAD', signal });
  if (!head.ok) throw new Error(SCENE_UNAVAILABLE);
  const response = await fetch(path, { signal });
  if (!response.ok || !response.body) throw new Error(SCENE_UNAVAILABLE);
  const total = Number(response.headers.get('Content-Length')) || 0;
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let loaded = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    loaded += value.length;
    onProgress({ phase: 'download', percent: total ? Math.min(99, Math.floor((loaded / total) * 100)) : null });
  }
  const bytes = new Uint8Array(loaded);
  let at = 0;
  for (const c of chunks) {
    bytes.set(c, at);
    at += c.length;
  }
  return bytes;
}

/** Resolves once the brand intro no longer plays, or `gateMs` after page start. */
export function afterIntro(gateMs: number, signal: AbortSignal): Promise<void> {
  const root = document.documentElement;
  const playing = () => root.getAttribute('data-intro') === 'play';
  if (!playing()) return Promise.resolve();
  return new Promise((resolve) => {
    const done = () => {
      observer.disconnect();
      clearTimeout(timer);
      resolve();
    };
    const observer = new MutationObserver(() => !playing() && done());
    observer.observe(root, { attributes: true, attributeFilter: ['data-intro'] });
    const timer = setTimeout(done, Math.max(0, gateMs - performance.now()));
    signal.addEventListener('abort', done);
  });
}

export function delay(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener('abort', () => {
      clearTimeout(timer);
      resolve();
    });
  });
}
