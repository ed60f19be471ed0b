// The glass render loop on a recording stand-in for WebGL, with the clock and
// the frame timer in the test's hands.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { INTRO, SQUARES } from '../timeline';
import { runGlass, type GlassCommand, type GlassReply } from './renderer';

/** A WebGL context that records the names of the calls made on it. */
function recordingGl(calls: string[]) {
  const results: Record<string, unknown> = { getProgramParameter: true, getExtension: null };
  return new Proxy({}, {
    get: (_target, name: string) => () => {
      calls.push(name);
      return name in results ? results[name] : {};
    },
  });
}

const MARK = { cx: 640, cy: 400, scale: 1, lx: 0, ly: 0, size: 64, slide: 0 };

describe('glass render loop', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('clears the tiles when it stops after leaving, even when the fade-out frames were never drawn', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => clock);
    const calls: string[] = [];
    const replies: GlassReply[] = [];
    const canvas = { width: 0, height: 0, getContext: () => recordingGl(calls) } as unknown as HTMLCanvasElement;
    const command = runGlass(
      { type: 'init', canvas, vertex: '', fragment: '', start: performance.timeOrigin, width: 1280, height: 800, dpr: 1, squares: SQUARES, mark: MARK },
      (reply) => replies.push(reply),
    ) as (command: GlassCommand) => void;
    const frameAt = (t: number) => {
      clock = t;
      vi.advanceTimersToNextTimer();
    };

    frameAt(9000);
    expect(replies).toEqual([{ type: 'ready' }]);
    command({ type: 'leave' });
    frameAt(9000 + INTRO.glassFade / 3); // tiles half faded
    expect(calls.at(-1)).toBe('drawArrays');
    frameAt(9000 + INTRO.glassLinger + 500); // the next frame comes only after the linger
    expect(calls.slice(calls.lastIndexOf('drawArrays') + 1)).toContain('clear');
    expect(calls.at(-1)).toBe('clear');
    expect(vi.getTimerCount()).toBe(0);
  });
});
