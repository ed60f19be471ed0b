// Draws the backdrop shader on a canvas: paced frames, step-down and freeze,
// pauses while scrolling, hidden or behind an immersive view, still frames.
// The canvas carries its state: data-level, data-fps, data-frame, data-tone.
import { whenIdle } from '../../shared/idle';
import { buildProgram } from '../../shared/gl-program';
import { isImmersive, isScrollBusy, measureRefreshRate } from '../../shared/tiers';
import { BackdropPacer, canvasSize, type BackdropQuality } from './pacing';
import { RAY_FRAGMENT, RAY_VERTEX } from './ray-shader';

const REDUCED_T = 4;
const POINTER_FOLLOW = 0.04;

export interface RayEngine {
  setActive(active: boolean): void;
  /** Re-reads the page background and draws a still frame when not animating. */
  themeChanged(dark: boolean): void;
  stop(): void;
}

export interface RayEngineOptions {
  quality: BackdropQuality;
  dark: boolean;
  active: boolean;
  reduced: boolean;
  /** Called when the engine stops for good (no WebGL, shader failure, lost context). */
  onOff: () => void;
}

type Gl = WebGLRenderingContext;

/** `--bg` as linear 0..1 components: #rrggbb or rgb(…); white otherwise. */
export function parseBackground(value: string): [number, number, number] {
  const v = value.trim();
  const hex = /^#([0-9a-f]{6})$/i.exec(v);
  if (hex) return [0, 2, 4].map((i) => parseInt(hex[1].slice(i, i + 2), 16) / 255) as [number, number, number];
  const rgb = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)/i.exec(v);
  if (rgb) return [1, 2, 3].map((i) => Math.min(255, Number(rgb[i])) / 255) as [number, number, number];
  return [1, 1, 1];
}

function pageBackground(): [number, number, number] {
  try {
    return parseBackground(getComputedStyle(document.documentElement).getPropertyValue('--bg'));
  } catch {
    return [1, 1, 1];
  }
}

/** Resolves once the program has linked (polled once per frame where compilation runs in parallel). */
function whenLinked(gl: Gl, program: WebGLProgram, done: (ok: boolean) => void): () => void {
  const parallel = gl.getExtension('KHR_parallel_shader_compile') as { COMPLETION_STATUS_KHR: number } | null;
  let id = 0;
  const check = () => {
    if (parallel && !gl.getProgramParameter(program, parallel.COMPLETION_STATUS_KHR)) {
      id = requestAnimationFrame(check);
      return;
    }
    done(!!gl.getProgramParameter(program, gl.LINK_STATUS));
  };
  check();
  return () => cancelAnimationFrame(id);
}

export function startRayEngine(canvas: HTMLCanvasElement, options: RayEngineOptions): RayEngine {
  const gl = canvas.getContext('webgl', {
    antialias: false,
    alpha: false,
    depth: false,
    powerPreference: 'high-performance',
    preserveDrawingBuffer: false,
  }) as Gl | null;
  let stopped = false;
  const off = () => {
    if (stopped) return;
    stopped = true;
    options.onOff();
  };
  if (!gl) {
    off();
    return { setActive() {}, themeChanged() {}, stop() {} };
  }

  const pacer = new BackdropPacer(options.quality);
  const start = performance.now();
  const pointer = { x: 0, y: 0, tx: 0, ty: 0 };
  let active = options.active;
  let dark = options.dark;
  let bg = pageBackground();
  let uniforms: Record<string, WebGLUniformLocation | null> | null = null;
  let frame = 0;
  const disposers: (() => void)[] = [];

  const program = buildProgram(gl, RAY_VERTEX, RAY_FRAGMENT);
  const animating = () => !stopped && !pacer.frozen && active && !options.reduced;

  const setLevel = () => {
    canvas.dataset.level = pacer.frozen ? 'frozen' : String(pacer.level);
    if (pacer.step.pacing === 'fast') canvas.dataset.fps = String(Math.round(pacer.targetFps()));
    else delete canvas.dataset.fps;
  };

  /** Draws one frame at scene time t (seconds); false before the program is ready or once stopped. */
  const draw = (t: number): boolean => {
    if (!uniforms || stopped) return false;
    const step = pacer.step;
    const [w, h] = canvasSize(step.scale, window.innerWidth, window.innerHeight, options.quality.maxPixels);
    if (canvas.width !== w || canvas.height !== h) Object.assign(canvas, { width: w, height: h });
    gl.viewport(0, 0, w, h);
    gl.uniform2f(uniforms.R, w, h);
    gl.uniform1f(uniforms.SS, step.samples);
    gl.uniform1f(uniforms.T, t);
    gl.uniform2f(uniforms.P, pointer.x, pointer.y);
    gl.uniform3f(uniforms.BG, ...bg);
    gl.uniform1f(uniforms.DARK, dark ? 1 : 0);
    gl.uniform1f(uniforms.FLOW, options.quality.flow);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    return true;
  };

  /** Tells on the canvas what it shows: a still or a moving frame, in which theme. */
  const markFrame = (frame: 'still' | 'moving') => {
    const tone = dark ? 'dark' : 'light';
    if (canvas.dataset.frame !== frame) canvas.dataset.frame = frame;
    if (canvas.dataset.tone !== tone) canvas.dataset.tone = tone;
  };

  const still = () => {
    if (draw(options.reduced ? REDUCED_T : (performance.now() - start) / 1000)) markFrame('still');
  };

  const tick = (now: number) => {
    frame = 0;
    if (!animating()) return;
    frame = requestAnimationFrame(tick);
    if (document.hidden || isImmersive() || isScrollBusy(now)) {
      pacer.resetSamples();
      return;
    }
    if (!pacer.due(now)) return;
    pointer.x += (pointer.tx - pointer.x) * POINTER_FOLLOW;
    pointer.y += (pointer.ty - pointer.y) * POINTER_FOLLOW;
    if (draw((now - start) / 1000)) markFrame('moving');
    const event = pacer.rendered(now);
    if (!event) return;
    setLevel();
    if (event.type === 'frozen') still();
  };

  const run = () => {
    if (animating()) {
      if (!frame) frame = requestAnimationFrame(tick);
    } else {
      cancelAnimationFrame(frame);
      frame = 0;
      pacer.resetSamples();
      still();
    }
  };

  const onPointer = (e: PointerEvent) => {
    pointer.tx = (e.clientX / window.innerWidth) * 2 - 1;
    pointer.ty = 1 - (e.clientY / window.innerHeight) * 2;
  };
  const onResize = () => !animating() && still();
  const onLost = (e: Event) => {
    e.preventDefault();
    pacer.frozen = true;
    setLevel();
    off();
  };
  window.addEventListener('pointermove', onPointer, { passive: true });
  window.addEventListener('resize', onResize);
  canvas.addEventListener('webglcontextlost', onLost);
  disposers.push(() => {
    window.removeEventListener('pointermove', onPointer);
    window.removeEventListener('resize', onResize);
    canvas.removeEventListener('webglcontextlost', onLost);
    cancelAnimationFrame(frame);
  });

  const ready = () => {
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    uniforms = Object.fromEntries(['R', 'SS', 'T', 'P', 'BG', 'DARK', 'FLOW'].map((n) => [n, gl.getUniformLocation(program!, n)]));
    setLevel();
    measureRefreshRate().then((hz) => {
      pacer.setRefreshRate(hz);
      if (!stopped) setLevel();
    });
    run();
    firstIdleFrame();
  };

  /** An inactive backdrop still gets one finished frame, so the canvas is never blank. */
  const firstIdleFrame = () => {
    const idle = (task: () => void) => disposers.push(whenIdle(task, 5000, 2000));
    idle(() => {
      if (stopped || animating()) return;
      still();
      gl.finish();
    });
  };

  if (!program) {
    off();
  } else {
    disposers.push(
      whenLinked(gl, program, (ok) => {
        if (stopped) return;
        if (ok) return ready();
        console.warn('[光追背景] 着色器不可用，已关闭：', gl.getProgramInfoLog(program) ?? '');
        off();
      }),
    );
  }

  return {
    setActive(next) {
      active = next;
      if (uniforms) run();
    },
    themeChanged(nextDark) {
      dark = nextDark;
      bg = pageBackground();
      if (uniforms && !animating()) still();
    },
    stop() {
      stopped = true;
      disposers.splice(0).forEach((dispose) => dispose());
    },
  };
}
