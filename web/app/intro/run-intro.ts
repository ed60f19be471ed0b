// Runs the brand intro on its mounted markup: waits until the page is first
// visible, schedules the automatic end, turns keys, clicks and wheels into
// skips, flies the lockup onto the page's brand or fades out, and
// drives the glass tiles.
import { prefersReducedMotion } from '../../ui/motion';
import { MARK_SIZE } from './BrandMarkArt';
import { startGlass, type GlassControl } from './glass/glass-client';
import {
  INTRO,
  autoEndDelay,
  debugLine,
  keySkips,
  landingTransform,
  skipOutcome,
  stageScale,
  tooLateToStart,
  wheelSkips,
  type IntroPhase,
  type MarkGeometry,
  type SkipReason,
} from './timeline';

const STATE_EASE = 'cubic-bezier(.4,0,.2,1)';
const FLIGHT_EASE = 'cubic-bezier(.65,0,.2,1)';
const DEBUG_EVERY_MS = 200;

const docRoot = () => document.documentElement;

function fadeOut(element: Element | null, duration: number, delay = 0): Animation | undefined {
  return element?.animate([{ opacity: 0 }], { duration, delay, easing: STATE_EASE, fill: 'forwards' });
}

/** The page's own brand the lockup lands on, with the colours of its mark and name. */
interface PageBrand {
  target: Element;
  mark: string | null;
  name: string | null;
}

const colourOf = (element: Element | null, property: 'color' | 'fill') =>
  element ? getComputedStyle(element)[property] : null;

/**
 * The landing's brand while the landing shows; otherwise the navigation bar's,
 * whose place the intro's hidden copy holds (the bar itself is not laid out yet).
 */
function pageBrand(intro: HTMLElement): PageBrand | null {
  const landing = document.querySelector('.landing-lockup');
  if (landing && landing.getBoundingClientRect().width > 0) {
    return { target: landing, mark: colourOf(landing.querySelector('.landing-mark'), 'color'), name: colourOf(landing.querySelector('.landing-wordmark'), 'color') };
  }
  const target = intro.querySelector('.intro-target');
  if (!target) return null;
  const nav = [...document.querySelectorAll('.nav-brand')].find((e) => !intro.contains(e));
  return { target, mark: colourOf(nav?.querySelector('svg [fill]') ?? null, 'fill'), name: colourOf(nav?.querySelector('.nav-brand-name') ?? null, 'color') };
}

function recolour(intro: HTMLElement, brand: PageBrand): void {
  const timing = { duration: INTRO.flight, easing: STATE_EASE, fill: 'forwards' } as const;
  if (brand.mark) intro.querySelector('.intro-mark')?.animate([{ color: brand.mark }], timing);
  if (brand.name) intro.querySelector('.intro-lockup')?.animate([{ color: brand.name }], timing);
}

/** Resolves once the bootstrap lets the intro run (the page has been visible). */
function whenReleased(onRelease: () => void): () => void {
  if (!docRoot().hasAttribute('data-intro-hold')) {
    onRelease();
    return () => {};
  }
  const observer = new MutationObserver(() => {
    if (docRoot().hasAttribute('data-intro-hold')) return;
    observer.disconnect();
    onRelease();
  });
  observer.observe(docRoot(), { attributes: true, attributeFilter: ['data-intro-hold'] });
  return () => observer.disconnect();
}

/** Calls `task` at most once per animation frame with the latest arguments. */
function perFrame<A extends unknown[]>(task: (...args: A) => void): { run: (...args: A) => void; cancel: () => void } {
  let id = 0;
  let latest: A;
  return {
    run: (...args) => {
      latest = args;
      id ||= requestAnimationFrame(() => {
        id = 0;
        task(...latest);
      });
    },
    cancel: () => cancelAnimationFrame(id),
  };
}

export function runIntro(intro: HTMLElement, onDone: () => void): () => void {
  const find = <T extends Element>(selector: string) => intro.querySelector<T>(selector);
  const reduced = prefersReducedMotion();
  const mountedAt = performance.now();
  const clock = find('.intro-backdrop')?.getAnimations?.()[0];
  const cleanups: (() => void)[] = [];
  const timers: ReturnType<typeof setTimeout>[] = [];
  let phase: IntroPhase = 'waiting';
  let skipped: SkipReason | undefined;
  let glass: GlassControl | null = null;
  let disposed = false;

  /** Milliseconds since the intro's CSS animations started. */
  const elapsed = () => {
    const t = clock?.currentTime;
    return typeof t === 'number' ? t : performance.now() - mountedAt;
  };
  let writeDebug = () => {};
  const setPhase = (next: IntroPhase) => {
    phase = next;
    intro.dataset.phase = next;
    writeDebug();
  };
  const later = (ms: number, task: () => void) => timers.push(setTimeout(task, ms));

  const layout = () => {
    intro.style.setProperty('--intro-scale', String(stageScale(window.innerWidth, window.innerHeight)));
    const name = find<HTMLElement>('.intro-name');
    const gap = parseFloat(getComputedStyle(find('.intro-lockup')!).columnGap) || 0;
    if (name) intro.style.setProperty('--intro-slide', `${-(name.offsetWidth + gap) / 2}px`);
  };

  const geometry = (): MarkGeometry => {
    const stage = find<HTMLElement>('.intro-stage')!;
    const block = find<HTMLElement>('.intro-block')!;
    const style = getComputedStyle(intro);
    return {
      cx: stage.clientWidth / 2,
      cy: stage.clientHeight / 2,
      scale: Number(style.getPropertyValue('--intro-scale')) || 1,
      lx: block.offsetLeft - stage.clientWidth / 2,
      ly: block.offsetTop - stage.clientHeight / 2,
      size: MARK_SIZE,
      slide: parseFloat(style.getPropertyValue('--intro-slide')) || 0,
    };
  };

  const finish = () => {
    if (phase === 'done') return;
    setPhase('done');
    dispose();
    onDone();
  };

  const stopGlass = () => {
    glass?.send({ type: 'leave' });
    intro.removeAttribute('data-glass');
  };

  const leave = () => {
    setPhase('leaving');
    stopGlass();
    docRoot().removeAttribute('data-intro');
    fadeOut(intro, reduced ? INTRO.reducedLeave : INTRO.leave)?.finished.then(finish, finish);
  };

  const land = () => {
    const lockup = find('.intro-lockup');
    const brand = pageBrand(intro);
    for (const animation of find('.intro-stage')?.getAnimations({ subtree: true }) ?? []) animation.finish();
    const move = lockup && brand && landingTransform(lockup.getBoundingClientRect(), brand.target.getBoundingClientRect());
    if (!move) return leave();
    setPhase('leaving');
    stopGlass();
    docRoot().setAttribute('data-intro', 'land');
    const flight = find('.intro-flight')!.animate(
      [{ transform: 'none' }, { transform: `translate(${move.x}px, ${move.y}px) scale(${move.scale})` }],
      { duration: INTRO.flight, easing: FLIGHT_EASE, fill: 'forwards' },
    );
    fadeOut(find('.intro-backdrop'), 1600, 160);
    fadeOut(find('.intro-glow'), 800);
    fadeOut(find('.intro-skip'), 500);
    fadeOut(find('.intro-tagline'), 500);
    recolour(intro, brand);
    const done = () => {
      docRoot().removeAttribute('data-intro');
      intro.animate([{ opacity: 0 }], { duration: 180, easing: 'linear', fill: 'forwards' }).finished.then(finish, finish);
    };
    flight.finished.then(done, done);
  };

  /** Ends at the automatic time of the intro's own clock, which stops while its animations are held. */
  const autoEnd = () => {
    if (phase !== 'play') return;
    const left = autoEndDelay(elapsed(), reduced);
    if (left > 0) {
      later(left, autoEnd);
      return;
    }
    if (reduced) leave();
    else land();
  };

  const skip = (reason: SkipReason) => {
    const outcome = skipOutcome(phase, elapsed(), reduced);
    if (outcome === 'ignore') return;
    skipped = reason;
    if (outcome === 'land') land();
    else leave();
  };

  /** Lands at the automatic time, or as soon as the choreography has ended and held. */
  const scheduleEnd = () => {
    later(autoEndDelay(elapsed(), reduced), autoEnd);
    if (reduced) return;
    const choreography = (find('.intro-stage')?.getAnimations({ subtree: true }) ?? []).filter(
      (a) => !(a instanceof CSSAnimation && a.animationName === 'intro-glint'),
    );
    Promise.all(choreography.map((a) => a.finished)).then(() => !disposed && later(INTRO.hold, autoEnd), () => {});
  };

  const startGlassTiles = () => {
    glass = startGlass({
      host: find('.intro-glass-host')!,
      start: performance.timeOrigin + performance.now() - elapsed(),
      mark: geometry(),
      onReady: (path) => {
        intro.dataset.glassPath = path;
        if (phase === 'play') intro.setAttribute('data-glass', '');
      },
      onFailed: (message) => {
        intro.removeAttribute('data-glass');
        console.warn('[开屏] 玻璃渲染不可用：', message);
      },
    });
  };

  const listen = () => {
    const onKey = (e: KeyboardEvent) => {
      if (phase !== 'play' || !keySkips(e)) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      skip('按键');
    };
    const onClick = () => skip('点击');
    const onWheel = (e: WheelEvent) => {
      if (phase !== 'play') return;
      e.preventDefault();
      if (wheelSkips(e.deltaX, e.deltaY)) skip('滚轮');
    };
    const pointer = perFrame((x: number, y: number) => glass?.send({ type: 'pointer', x, y }));
    const onMove = (e: MouseEvent) => {
      if (phase === 'play' && !reduced) pointer.run((e.clientX / window.innerWidth) * 2 - 1, (e.clientY / window.innerHeight) * 2 - 1);
    };
    const resize = perFrame(() => {
      layout();
      glass?.send({ type: 'resize', width: window.innerWidth, height: window.innerHeight, dpr: window.devicePixelRatio || 1, mark: geometry() });
    });
    const onResize = () => resize.run();
    window.addEventListener('keydown', onKey, true);
    intro.addEventListener('click', onClick);
    intro.addEventListener('wheel', onWheel, { passive: false });
    window.addEventListener('mousemove', onMove, { passive: true });
    window.addEventListener('resize', onResize);
    cleanups.push(() => {
      window.removeEventListener('keydown', onKey, true);
      intro.removeEventListener('click', onClick);
      intro.removeEventListener('wheel', onWheel);
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('resize', onResize);
      pointer.cancel();
      resize.cancel();
    });
  };

  const showDebug = () => {
    const line = find('.intro-debug');
    if (!line) return;
    writeDebug = () => {
      line.textContent = debugLine({ reduced, phase, elapsed: elapsed(), skip: skipped, width: window.innerWidth, height: window.innerHeight });
    };
    writeDebug();
    const id = setInterval(writeDebug, DEBUG_EVERY_MS);
    cleanups.push(() => clearInterval(id));
  };

  const begin = () => {
    if (tooLateToStart(elapsed())) {
      docRoot().removeAttribute('data-intro');
      return finish();
    }
    intro.setAttribute('data-running', '');
    setPhase('play');
    layout();
    listen();
    if (!reduced) startGlassTiles();
    scheduleEnd();
  };

  const dispose = () => {
    disposed = true;
    timers.forEach(clearTimeout);
    cleanups.splice(0).forEach((cleanup) => cleanup());
    glass?.send({ type: 'stop' });
    glass = null;
  };

  showDebug();
  cleanups.push(whenReleased(begin));
  return () => {
    if (!disposed) dispose();
  };
}
