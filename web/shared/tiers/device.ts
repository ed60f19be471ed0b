// Graphics hardware and device classes that the automatic render tier rests on.
import type { RenderTier } from './render-choice';

const SOFTWARE = /swiftshader|llvmpipe|software|basic render/;
const SOFTWARE_OR_BASIC = /swiftshader|llvmpipe|software|basic render|microsoft basic/;
const DISCRETE = /nvidia|geforce|rtx|gtx|quadro|radeon rx|radeon pro|radeon\(tm\) rx|arc\(tm\) a\d|intel.*arc a\d/;
const INTEGRATED = /intel|radeon\(tm\) graphics|radeon graphics|\d{3}m\b/;
const STRONG_INTEGRATED = /iris xe|radeon\(tm\) graphics|radeon graphics|780m|760m|680m|apple m\d/;

let rendererString: string | undefined;

/** The WebGL renderer string, measured once per page ("" on any failure). */
export function gpuRendererString(): string {
  if (rendererString === undefined) rendererString = probeRenderer();
  return rendererString;
}

function probeRenderer(): string {
  try {
    const canvas = document.createElement('canvas');
    const gl = (canvas.getContext('webgl2') ?? canvas.getContext('webgl')) as WebGLRenderingContext | null;
    if (!gl) return '';
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return typeof name === 'string' ? name : '';
  } catch {
    return '';
  }
}

export function isMobileUserAgent(userAgent: string, maxTouchPoints: number): boolean {
  return /android|iphone|ipad|ipod/i.test(userAgent) || (userAgent.includes('Macintosh') && maxTouchPoints > 1);
}

export function isMobileDevice(): boolean {
  try {
    return isMobileUserAgent(navigator.userAgent, navigator.maxTouchPoints ?? 0);
  } catch {
    return false;
  }
}

export function isDiscreteRenderer(renderer: string): boolean {
  const s = renderer.toLowerCase();
  return !SOFTWARE.test(s) && DISCRETE.test(s);
}

export function isIntegratedRenderer(renderer: string, mobile: boolean): boolean {
  if (mobile) return true;
  const s = renderer.toLowerCase();
  return s !== '' && !isDiscreteRenderer(s) && INTEGRATED.test(s);
}

/** A renderer that draws on the CPU (SwiftShader, llvmpipe, the basic render driver). */
export function isSoftwareRenderer(renderer: string): boolean {
  return SOFTWARE_OR_BASIC.test(renderer.toLowerCase());
}

export function isSoftwareGpu(): boolean {
  return isSoftwareRenderer(gpuRendererString());
}

export function isDiscreteGpu(): boolean {
  return isDiscreteRenderer(gpuRendererString());
}

export function isIntegratedGpu(): boolean {
  return isIntegratedRenderer(gpuRendererString(), isMobileDevice());
}

export interface DeviceFacts {
  renderer: string;
  mobile: boolean;
  /** Logical processors; 4 when the browser does not say. */
  cores: number;
  /** Device memory in GB; 8 when the browser does not say. */
  memory: number;
}

/** The tier the hardware supports; the first matching rule wins. */
export function tierForDevice({ renderer, mobile, cores, memory }: DeviceFacts): RenderTier {
  const s = renderer.toLowerCase();
  if (SOFTWARE_OR_BASIC.test(s)) return 'low';
  if (mobile) return 'ultra';
  if (isDiscreteRenderer(s)) return cores >= 6 && memory >= 8 ? 'ultra' : 'mid';
  if (STRONG_INTEGRATED.test(s)) return cores >= 8 ? 'mid' : 'low';
  if (/intel/.test(s)) return 'low';
  return cores >= 8 && memory >= 8 ? 'mid' : 'low';
}

function deviceFacts(): DeviceFacts {
  let cores = 4;
  let memory = 8;
  try {
    cores = navigator.hardwareConcurrency || 4;
    memory = (navigator as Navigator & { deviceMemory?: number }).deviceMemory || 8;
  } catch {
    // defaults stand
  }
  return { renderer: gpuRendererString(), mobile: isMobileDevice(), cores, memory };
}

export function autoRenderTier(): RenderTier {
  return tierForDevice(deviceFacts());
}
