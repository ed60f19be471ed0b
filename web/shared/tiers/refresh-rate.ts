// Display refresh rate from the median gap of 32 animation frames.

const FRAMES = 32;
let measured: Promise<number> | undefined;

/** 1000 / median frame gap, rounded and clamped to 30..500 Hz. */
export function refreshRateFromStamps(stamps: readonly number[]): number {
  const gaps = stamps.slice(1).map((t, i) => t - stamps[i]).sort((a, b) => a - b);
  const median = gaps[Math.min(15, gaps.length - 1)];
  const hz = Math.round(1000 / median);
  return Number.isFinite(hz) ? Math.min(500, Math.max(30, hz)) : 60;
}

/** Measured once per page; every caller shares the promise. */
export function measureRefreshRate(): Promise<number> {
  measured ??= new Promise<number>((resolve) => {
    if (typeof requestAnimationFrame !== 'function') return resolve(60);
    const stamps: number[] = [];
    const frame = (t: number) => {
      stamps.push(t);
      if (stamps.length < FRAMES) requestAnimationFrame(frame);
      else resolve(refreshRateFromStamps(stamps));
    };
    requestAnimationFrame(frame);
  });
  return measured;
}
