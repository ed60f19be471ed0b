// The diagnostics snapshot sent with every message and every ticket: the
// network, the device, the graphics, the render choice and recent failures.
import { autoRenderTier, renderChoice, TIER_LABELS, type RenderChoice, type RenderTier } from '../../shared/tiers';
import { isDesktopClient } from '../../shared/desktop-bridge';
import { WORLD_ROUTE_KEY } from '../../world';
import { failedRequests, type FailedRequest } from './failed-requests';

const FAILURE_AGE_MS = 600_000;
const FAILURES_SHOWN = 6;

export interface ConnectionFacts {
  online: boolean;
  effectiveType?: string;
  downlink?: number;
  saveData?: boolean;
}

export function networkText({ online, effectiveType, downlink, saveData }: ConnectionFacts): string {
  if (!online) return '离线';
  return ['在线', effectiveType, typeof downlink === 'number' ? `${downlink} Mbps` : undefined, saveData ? '省流量' : undefined]
    .filter(Boolean)
    .join(' · ');
}

export interface DeviceFacts {
  desktop: boolean;
  width: number;
  height: number;
  dpr: number;
  memory?: number;
}

export function deviceText({ desktop, width, height, dpr, memory }: DeviceFacts): string {
  return `${desktop ? 'Windows 客户端' : '网页'} · ${width}×${height} · DPR ${dpr}` + (typeof memory === 'number' ? ` · 内存 ${memory}GB` : '');
}

export function qualityText(choice: RenderChoice, autoTier: RenderTier): string {
  return choice === 'auto' ? `自动（${TIER_LABELS[autoTier]}）` : TIER_LABELS[choice];
}

export function recentFailuresText(entries: FailedRequest[], now: number): string {
  const recent = entries.filter((entry) => now - entry.time < FAILURE_AGE_MS).slice(-FAILURES_SHOWN);
  return recent.length ? recent.map((entry) => entry.text).join('；') : '无';
}

let graphics: string | undefined;

/** The graphics do not change while the page lives: one WebGL2 probe, whose context is released at once. */
function graphicsText(): string {
  graphics ??= probeGraphics();
  return graphics;
}

function probeGraphics(): string {
  try {
    const gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) return '不支持 WebGL2';
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) ?? '');
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return name.slice(0, 120);
  } catch {
    return '检测失败';
  }
}

interface NavigatorFacts {
  connection?: { effectiveType?: string; downlink?: number; saveData?: boolean };
  deviceMemory?: number;
}

function sessionValue(key: string): string | null {
  try {
    return sessionStorage.getItem(key);
  } catch {
    return null;
  }
}

export function diagnosticsSnapshot(now = Date.now()): Record<string, string> {
  const facts = navigator as Navigator & NavigatorFacts;
  // The connection's fields are getters on its prototype, so they are read one by one.
  const connection = facts.connection;
  return {
    网络: networkText({ online: navigator.onLine, effectiveType: connection?.effectiveType, downlink: connection?.downlink, saveData: connection?.saveData }),
    设备: deviceText({ desktop: isDesktopClient(), width: innerWidth, height: innerHeight, dpr: devicePixelRatio, memory: facts.deviceMemory }),
    浏览器: navigator.userAgent.slice(0, 160),
    显卡: graphicsText(),
    画质: qualityText(renderChoice(), autoRenderTier()),
    视频导出: 'VideoEncoder' in window ? '支持 WebCodecs' : '不支持 WebCodecs',
    世界线路: sessionValue(WORLD_ROUTE_KEY) ?? '未探测',
    最近失败的请求: recentFailuresText(failedRequests(), now),
  };
}
