// Starts the glass tiles in a worker on an offscreen canvas where the browser
// allows it, else on the page thread; reports which path drew, or failure.
import { SQUARES, type MarkGeometry } from '../timeline';
import GlassWorker from './glass-worker?worker&inline';
import { runGlass, type GlassCommand, type GlassInit, type GlassReply } from './renderer';
import { GLASS_FRAGMENT, GLASS_VERTEX } from './shaders';

export type GlassPath = 'worker' | 'main';

export interface GlassOptions {
  host: HTMLElement;
  start: number;
  mark: MarkGeometry;
  onReady: (path: GlassPath) => void;
  onFailed: (message: string) => void;
}

export interface GlassControl {
  send(command: GlassCommand): void;
}

function workerUsable(): boolean {
  return (
    typeof Worker === 'function' &&
    typeof OffscreenCanvas === 'function' &&
    typeof HTMLCanvasElement.prototype.transferControlToOffscreen === 'function'
  );
}

function newCanvas(host: HTMLElement): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.className = 'intro-glass';
  canvas.setAttribute('aria-hidden', 'true');
  host.append(canvas);
  return canvas;
}

function initFor(canvas: GlassInit['canvas'], options: GlassOptions): GlassInit {
  return {
    type: 'init',
    canvas,
    vertex: GLASS_VERTEX,
    fragment: GLASS_FRAGMENT,
    start: options.start,
    width: window.innerWidth,
    height: window.innerHeight,
    dpr: window.devicePixelRatio || 1,
    squares: SQUARES,
    mark: options.mark,
  };
}

function onPageThread(options: GlassOptions, stopped: () => boolean): GlassControl {
  const canvas = newCanvas(options.host);
  const reply = (message: GlassReply) => {
    if (stopped()) return;
    if (message.type === 'ready') options.onReady('main');
    else options.onFailed(message.message);
  };
  const handle = runGlass(initFor(canvas, options), reply);
  if (!handle) canvas.remove();
  return {
    send(command) {
      handle?.(command);
      if (command.type === 'stop') canvas.remove();
    },
  };
}

/** A worker that fails before its first frame hands over to the page thread. */
function inWorker(options: GlassOptions, stopped: () => boolean): GlassControl {
  const worker = new GlassWorker();
  const canvas = newCanvas(options.host);
  let fallback: GlassControl | null = null;
  let pending: GlassCommand[] = [];
  let drawn = false;
  const fallBack = (why: string) => {
    if (fallback || stopped()) return;
    console.warn('[开屏] 玻璃渲染改在页面线程：', why);
    worker.terminate();
    canvas.remove();
    fallback = onPageThread(options, stopped);
    for (const command of pending) fallback.send(command);
    pending = [];
  };
  worker.onmessage = (event: MessageEvent<GlassReply>) => {
    if (stopped() || fallback) return;
    if (event.data.type === 'ready') {
      drawn = true;
      pending = [];
      options.onReady('worker');
    } else if (!drawn) fallBack(event.data.message);
    else options.onFailed(event.data.message);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (!drawn) fallBack(event.message || 'worker error');
  };
  const offscreen = canvas.transferControlToOffscreen();
  worker.postMessage(initFor(offscreen, options), [offscreen]);
  return {
    send(command) {
      if (fallback) return fallback.send(command);
      if (!drawn && command.type !== 'pointer') pending.push(command);
      worker.postMessage(command);
      if (command.type === 'stop') {
        worker.terminate();
        canvas.remove();
      }
    },
  };
}

export function startGlass(options: GlassOptions): GlassControl {
  let stopped = false;
  const isStopped = () => stopped;
  let control: GlassControl;
  try {
    control = workerUsable() ? inWorker(options, isStopped) : onPageThread(options, isStopped);
  } catch (error) {
    control = onPageThread(options, isStopped);
    console.warn('[开屏] 玻璃渲染改在页面线程：', error);
  }
  return {
    send(command) {
      if (command.type === 'stop') stopped = true;
      control.send(command);
    },
  };
}
