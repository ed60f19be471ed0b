// The read-only checks of the panel: the service, the local engine, the
// graphics, video export, the world route, the works library and the worlds.
import { checkHealth, currentServiceAddress, LOCAL_ENGINE_ADDRESS } from '../service';
import { isDesktopClient } from '../shared/desktop-bridge';
import { renderProfile, TIER_LABELS } from '../shared/tiers';
import { listWorks, loadStoredScene } from '../library';
import { chooseWorldRoute, firstWorldFile, worldCacheKey } from '../world';
import { localEngineCheck } from './local-engine';
import { elapsed, fail, ok, warn, type CheckResult } from './result';
import { storedFinishedWorlds, worldsCheck } from './worlds';

export type CheckKey = 'gateway' | 'local' | 'renderer' | 'video' | 'route' | 'gallery' | 'worlds';

export interface CheckDefinition {
  key: CheckKey;
  label: string;
  limitMs: number;
  run(signal: AbortSignal): Promise<CheckResult>;
}

const available = (yes: boolean) => (yes ? '可用' : '不可用');

async function gateway(signal: AbortSignal): Promise<CheckResult> {
  const start = performance.now();
  const health = await checkHealth(currentServiceAddress(), signal);
  const text =
    `${elapsed(start)} ms · ${health.ok ? '已连接' : '未连接'} · 走进世界${available(health.world)} · ziv${available(health.assist)}` +
    ` · ${health.serverless ? '服务按需启动' : '常驻服务'}`;
  if (!health.ok) return fail(text);
  return health.world && health.assist ? ok(text) : warn(text);
}

function localEngine(signal: AbortSignal): Promise<CheckResult> {
  if (!isDesktopClient()) return Promise.resolve(ok('网页版不使用本机引擎'));
  return localEngineCheck(LOCAL_ENGINE_ADDRESS, signal);
}

async function renderer(): Promise<CheckResult> {
  const gl = document.createElement('canvas').getContext('webgl2');
  if (!gl) return fail('WebGL2 不可用');
  try {
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = String((info && gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) || gl.getParameter(gl.RENDERER) || '') || '显卡未知';
    return ok(`WebGL2 · ${name} · ${TIER_LABELS[renderProfile().tier]}档`);
  } finally {
    gl.getExtension('WEBGL_lose_context')?.loseContext();
  }
}

const H264_MODES = [
  { label: '1080p60', codec: 'avc1.420028', width: 1920, height: 1080 },
  { label: '1440p60', codec: 'avc1.420034', width: 2560, height: 1440 },
] as const;

async function video(): Promise<CheckResult> {
  if (typeof VideoEncoder === 'undefined') return warn('VideoEncoder 不可用');
  const supported = await Promise.all(
    H264_MODES.map(({ codec, width, height }) =>
      VideoEncoder.isConfigSupported({ codec, width, height, framerate: 60, bitrate: 40_000_000 }).then(
        (answer) => answer.supported === true,
        () => false,
      ),
    ),
  );
  const text = `H.264 · ${H264_MODES.map((m, i) => `${m.label} ${supported[i] ? '支持' : '不支持'}`).join(' · ')}`;
  return supported.every(Boolean) ? ok(text) : warn(text);
}

async function route(): Promise<CheckResult> {
  const newest = storedFinishedWorlds()[0];
  const probe = newest && (newest.world.thumbnail ?? newest.world.splats['100k'] ?? firstWorldFile(newest.world));
  const chosen = await chooseWorldRoute(probe, newest?.world.fileHost);
  if (chosen === 'direct') return ok('直连');
  if (chosen === 'relay') return ok('中转');
  return warn('尚无可探测的世界文件');
}

async function gallery(): Promise<CheckResult> {
  const works = await listWorks();
  const scenes = await Promise.all(works.map((work) => loadStoredScene(work, false)));
  const offline = scenes.filter((s) => s.viewer || s.ply || s.mobile).length;
  const text = `${works.length} 件作品 · ${offline} 件已离线保存场景`;
  return works.length > 0 && offline === works.length ? ok(text) : warn(text);
}

export function worlds(): Promise<CheckResult> {
  const caches = typeof globalThis.caches === 'undefined' ? undefined : globalThis.caches;
  return worldsCheck(storedFinishedWorlds(), { caches, key: (url) => worldCacheKey(url, location.href) });
}

/** In display order; "worlds" runs after all the others. */
export const CHECKS: readonly CheckDefinition[] = [
  { key: 'gateway', label: '重建服务', limitMs: 75_000, run: gateway },
  { key: 'local', label: '本机引擎', limitMs: 5_000, run: localEngine },
  { key: 'renderer', label: '显卡与渲染', limitMs: 10_000, run: renderer },
  { key: 'video', label: '视频导出', limitMs: 10_000, run: video },
  { key: 'route', label: '世界线路', limitMs: 10_000, run: route },
  { key: 'gallery', label: '作品库', limitMs: 20_000, run: gallery },
  { key: 'worlds', label: '已生成的世界', limitMs: 20_000, run: worlds },
];
