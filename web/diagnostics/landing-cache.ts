// Downloads every landing scene's file through the browser's HTTP cache, so
// the landing starts from the cache, and checks that a second request for a
// file is answered by the cache without reaching the network.
import { SCENES, sceneFile } from '../showcase';
import { fail, ok, warn, type CheckResult } from './result';

const MB = 1024 * 1024;
// Resource-timing entries arrive a moment after the response; give up on them after this.
const TIMING_WAIT_MS = 5_000;

export const progressText = (done: number, bytes: number, total = SCENES.length) => `${done} / ${total} · ${(bytes / MB).toFixed(1)} MB`;

async function readAll(response: Response, onBytes: (n: number) => void): Promise<void> {
  const reader = response.body?.getReader();
  if (!reader) {
    onBytes((await response.arrayBuffer()).byteLength);
    return;
  }
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    onBytes(value.byteLength);
  }
}

// An answer from a site that is not fetched over a network (the desktop app's
// own site, inside its executable) is local already.
const local = (response: Response) => !/^https?:$/.test(new URL(response.url).protocol);

/** Whether fetching `path` again is served locally: no bytes crossed the network, not even a revalidation. */
export async function servedFromCache(path: string, signal: AbortSignal): Promise<boolean> {
  const url = new URL(path, location.href).href;
  let entry: PerformanceResourceTiming | undefined;
  let seen: () => void = () => undefined;
  const arrived = new Promise<void>((resolve) => (seen = resolve));
  const observer = new PerformanceObserver((list) => {
    for (const e of list.getEntries() as PerformanceResourceTiming[]) if (e.name === url) entry = e;
    if (entry) seen();
  });
  observer.observe({ type: 'resource' });
  try {
    const response = await fetch(url, { signal });
    await response.arrayBuffer();
    if (!response.ok) return false;
    if (local(response)) return true;
    await Promise.race([arrived, new Promise((resolve) => setTimeout(resolve, TIMING_WAIT_MS))]);
    return entry !== undefined && entry.transferSize === 0 && entry.decodedBodySize > 0;
  } finally {
    observer.disconnect();
  }
}

/** Algorithm of the "缓存展示页场景" action; `report` shows the running progress. */
export async function cacheLandingScenes(signal: AbortSignal, report: (text: string) => void): Promise<CheckResult> {
  let bytes = 0;
  let done = 0;
  const paths = SCENES.map((scene) => sceneFile(scene).path);
  report(progressText(done, bytes));
  for (const [i, path] of paths.entries()) {
    const response = await fetch(path, { signal });
    if (!response.ok) {
      await response.body?.cancel();
      return fail(`${SCENES[i].name} · HTTP ${response.status} · ${progressText(done, bytes)}`);
    }
    await readAll(response, (n) => {
      bytes += n;
      report(progressText(done, bytes));
    });
    done += 1;
    report(progressText(done, bytes));
  }
  const progress = progressText(done, bytes);
  if (!(await servedFromCache(paths[0], signal))) return warn(`${progress} · 下载完成，但浏览器没有缓存这些文件，下次仍会重新下载`);
  return ok(`${progress} · 下载完成`);
}
