// The glass tiles' render loop. The same code runs in a worker on an
// offscreen canvas or, where that is not possible, on the page thread.
import { buildProgram } from '../../../shared/gl-program';
import { INTRO, squarePose, type MarkGeometry, type SquareFlight, type SquarePose } from '../timeline';

export interface GlassInit {
  type: 'init';
  canvas: HTMLCanvasElement | OffscreenCanvas;
  vertex: string;
  fragment: string;
  /** Start of the intro as an epoch time in ms (the worker has its own clock origin). */
  start: number;
  width: number;
  height: number;
  dpr: number;
  squares: readonly SquareFlight[];
  mark: MarkGeometry;
}

export type GlassCommand =
  | { type: 'resize'; width: number; height: number; dpr: number; mark: MarkGeometry }
  | { type: 'pointer'; x: number; y: number }
  | { type: 'leave' }
  | { type: 'stop' };

export type GlassReply = { type: 'ready' } | { type: 'failed'; message: string };

type Gl = WebGLRenderingContext;

const now = () => performance.timeOrigin + performance.now();

function schedule(frame: () => void): () => void {
  const scope = globalThis as typeof globalThis & { requestAnimationFrame?: (cb: () => void) => number };
  if (typeof scope.requestAnimationFrame === 'function') {
    const id = scope.requestAnimationFrame(frame);
    return () => scope.cancelAnimationFrame(id);
  }
  const id = setTimeout(frame, 16);
  return () => clearTimeout(id);
}

/** Whether the link has finished; always true without parallel compilation. */
function linkSettled(gl: Gl, program: WebGLProgram): boolean {
  const parallel = gl.getExtension('KHR_parallel_shader_compile') as { COMPLETION_STATUS_KHR: number } | null;
  return !parallel || !!gl.getProgramParameter(program, parallel.COMPLETION_STATUS_KHR);
}

/** Device-pixel rectangle (origin bottom left) covering every visible tile and its shadow. */
export function tilesBounds(poses: readonly SquarePose[], dpr: number, canvasHeight: number) {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const p of poses) {
    if (p.opacity <= 0.002) continue;
    const reach = p.half * 1.42 + p.half * 0.9;
    left = Math.min(left, p.x - reach);
    right = Math.max(right, p.x + reach);
    top = Math.min(top, p.y - reach);
    bottom = Math.max(bottom, p.y + reach);
  }
  if (left > right) return { x: 0, y: 0, width: 0, height: 0 };
  const x = Math.max(0, Math.floor(left * dpr));
  const y = Math.max(0, Math.floor(canvasHeight - bottom * dpr));
  return { x, y, width: Math.max(0, Math.ceil(right * dpr) - x), height: Math.max(0, Math.ceil(canvasHeight - top * dpr) - y) };
}

/** Starts drawing; returns the command handler, or reports `failed` and returns null. */
export function runGlass(init: GlassInit, reply: (message: GlassReply) => void): ((command: GlassCommand) => void) | null {
  const { canvas } = init;
  const gl = canvas.getContext('webgl', { alpha: true, premultipliedAlpha: true, antialias: false, depth: false }) as Gl | null;
  if (!gl) {
    reply({ type: 'failed', message: 'WebGL unavailable' });
    return null;
  }
  const program = buildProgram(gl, init.vertex, init.fragment);
  if (!program) {
    reply({ type: 'failed', message: 'no program object' });
    return null;
  }
  let linked = false;
  let u: Record<'res' | 'dpr' | 't' | 'ptr' | 'sq' | 'op', WebGLUniformLocation | null>;
  const settle = (): boolean => {
    if (linked) return true;
    if (!linkSettled(gl, program)) return false;
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program) || 'program did not link');
    linked = true;
    gl.useProgram(program);
    const at = (name: string) => gl.getUniformLocation(program, name);
    u = { res: at('uRes'), dpr: at('uDpr'), t: at('uT'), ptr: at('uPtr'), sq: at('uSq'), op: at('uOp') };
    return true;
  };
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);

  let size = { width: init.width, height: init.height, dpr: Math.min(init.dpr, 2.5) };
  let mark = init.mark;
  const pointer = { x: 0, y: 0 };
  let leftAt: number | undefined;
  let drawn = false;
  let cancel: (() => void) | null = null;
  const squares = new Float32Array(16);
  const opacities = new Float32Array(4);

  const fit = () => {
    const w = Math.max(1, Math.round(size.width * size.dpr));
    const h = Math.max(1, Math.round(size.height * size.dpr));
    if (canvas.width !== w || canvas.height !== h) Object.assign(canvas, { width: w, height: h });
  };

  const clear = () => {
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.disable(gl.SCISSOR_TEST);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
  };

  const frame = () => {
    cancel = null;
    const t = now() - init.start;
    if (leftAt !== undefined && t - leftAt > INTRO.glassLinger) {
      // A slow machine may not have drawn the faded-out tiles: never leave a stale frame behind.
      clear();
      return;
    }
    try {
      if (!settle()) {
        cancel = schedule(frame);
        return;
      }
    } catch (error) {
      reply({ type: 'failed', message: String((error as Error).message ?? error) });
      return;
    }
    fit();
    const poses = init.squares.map((square) => squarePose(square, t, mark, leftAt));
    poses.forEach((pose, i) => {
      squares.set([pose.x, pose.y, pose.half, (pose.rotation * Math.PI) / 180], i * 4);
      opacities[i] = pose.opacity;
    });
    clear();
    const box = tilesBounds(poses, size.dpr, canvas.height);
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(box.x, box.y, box.width, box.height);
    gl.uniform2f(u.res, canvas.width, canvas.height);
    gl.uniform1f(u.dpr, size.dpr);
    gl.uniform1f(u.t, t / 1000);
    gl.uniform2f(u.ptr, pointer.x, pointer.y);
    gl.uniform4fv(u.sq, squares);
    gl.uniform1fv(u.op, opacities);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    if (!drawn) {
      drawn = true;
      reply({ type: 'ready' });
    }
    cancel = schedule(frame);
  };
  cancel = schedule(frame);

  return (command) => {
    switch (command.type) {
      case 'resize':
        size = { width: command.width, height: command.height, dpr: Math.min(command.dpr, 2.5) };
        mark = command.mark;
        break;
      case 'pointer':
        Object.assign(pointer, { x: command.x, y: command.y });
        break;
      case 'leave':
        leftAt ??= now() - init.start;
        break;
      case 'stop':
        cancel?.();
        cancel = null;
        gl.getExtension('WEBGL_lose_context')?.loseContext();
        break;
    }
  };
}
