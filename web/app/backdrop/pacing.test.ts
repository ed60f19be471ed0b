import { describe, expect, it } from 'vitest';
import { BackdropPacer, backdropQuality, canvasSize, frameDivisor } from './pacing';
import { parseBackground } from './ray-engine';

describe('backdrop quality', () => {
  it.each([
    ['ultra', 'discrete', 1, 120, '2×4 fast, 2×1 fast, 2×1 slow, 1.2×1 slow', Infinity],
    ['high', 'discrete', 0.75, 60, '2×2 fast, 2×1 fast, 2×1 slow, 1.2×1 slow', Infinity],
    ['mid', 'discrete', 0.5, 30, '1.6×1 slow, 1.2×1 slow', Infinity],
    ['low', 'discrete', 0.5, 30, '1.6×1 slow, 1.2×1 slow', Infinity],
    ['ultra', 'integrated', 1, 120, '2×4 slow, 2×1 slow, 1.2×1 slow', Infinity],
    ['high', 'software', 0.5, 30, '1.6×1 slow, 1.2×1 slow', 64_000],
    ['ultra', 'software', 0.5, 30, '1.6×1 slow, 1.2×1 slow', 64_000],
  ] as const)('%s (%s GPU)', (tier, gpu, flow, cap, ladder, maxPixels) => {
    const q = backdropQuality(tier, 3, gpu);
    expect([q.flow, q.frameCap, q.maxPixels]).toEqual([flow, cap, maxPixels]);
    expect(q.ladder.map((s) => `${+s.scale.toFixed(2)}×${s.samples} ${s.pacing}`).join(', ')).toBe(ladder);
  });

  it('sizes the canvas by the step, shrunk evenly to the pixel budget', () => {
    expect(canvasSize(0.8, 1000, 500, Infinity)).toEqual([800, 400]);
    expect(canvasSize(1, 1280, 800, 64_000)).toEqual([320, 200]);
    expect(canvasSize(0.8, 300, 200, 64_000)).toEqual([240, 160]);
  });

  it('renders every P-th display frame for the frame cap', () => {
    expect([frameDivisor(60, 120), frameDivisor(120, 120), frameDivisor(144, 60), frameDivisor(60, 60), frameDivisor(62, 60), frameDivisor(66, 60), frameDivisor(240, 60)]).toEqual([
      1, 1, 3, 1, 1, 2, 4,
    ]);
  });
});

/** Feeds renders `gap` ms apart from `from`, for `count` frames; returns the events and the end time. */
function feed(pacer: BackdropPacer, from: number, gap: number, count: number) {
  const events = [];
  let t = from;
  for (let i = 0; i < count; i++, t += gap) {
    const e = pacer.rendered(t);
    if (e) events.push({ ...e, at: t });
  }
  return { events, end: t };
}

describe('backdrop pacer', () => {
  it('paces fast steps to display frames and slow steps to about 30 fps', () => {
    const pacer = new BackdropPacer(backdropQuality('high', 1, 'discrete'));
    pacer.setRefreshRate(144);
    expect(pacer.targetFps()).toBe(48);
    const due = [1, 2, 3, 4, 5, 6].map((i) => pacer.due(i * 7));
    expect(due).toEqual([false, false, true, false, false, true]);
    const slow = new BackdropPacer(backdropQuality('mid', 1, 'discrete'));
    expect(slow.due(0)).toBe(true);
    slow.rendered(0);
    expect([slow.due(30), slow.due(31.4), slow.due(40)]).toEqual([false, true, true]);
  });

  it('steps down after 2 s of slow frames, one step at a time, then freezes', () => {
    const pacer = new BackdropPacer(backdropQuality('mid', 1, 'discrete'));
    const { events, end } = feed(pacer, 0, 100, 60);
    expect(events).toEqual([{ type: 'step', level: 1, at: 4000 }]);
    expect(pacer.level).toBe(1);
    // the step forgets its samples: 20 new intervals, then 2 s more
    const second = feed(pacer, end, 100, 60);
    expect(second.events).toEqual([{ type: 'frozen', at: 4000 + 2100 + 2000 }]);
    expect(pacer.frozen).toBe(true);
    expect(pacer.due(second.end)).toBe(false);
  });

  it('keeps its step while frames are fast enough, and a fast frame cancels the pending step', () => {
    const pacer = new BackdropPacer(backdropQuality('mid', 1, 'discrete'));
    expect(feed(pacer, 0, 40, 200).events).toEqual([]);
    const slowStart = feed(pacer, 8000, 100, 25);
    expect(slowStart.events).toEqual([]);
    const fast = slowStart.end - 100 + 10;
    expect(pacer.rendered(fast)).toBeNull();
    expect(feed(pacer, fast + 100, 100, 15).events).toEqual([]);
    expect(pacer.level).toBe(0);
  });

  it('forgets the samples of a pause', () => {
    const pacer = new BackdropPacer(backdropQuality('mid', 1, 'discrete'));
    feed(pacer, 0, 100, 25);
    pacer.resetSamples();
    expect(feed(pacer, 10_000, 40, 10).events).toEqual([]);
    expect(pacer.level).toBe(0);
  });
});

describe('page background', () => {
  it.each([
    ['#f7f9fc', [247 / 255, 249 / 255, 252 / 255]],
    [' rgb(11, 11, 12) ', [11 / 255, 11 / 255, 12 / 255]],
    ['rgba(255 0 0 / .5)', [1, 0, 0]],
    ['transparent', [1, 1, 1]],
    ['', [1, 1, 1]],
  ])('%s', (value, rgb) => {
    expect(parseBackground(value)).toEqual(rgb);
  });
});
