import { Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { easeInOutCubic, flightPosition, lineWidthPixels, scatterPoint, shownView, snapFlight, stageFov } from './orbit';
import { storedViews } from './stroke-data';

const views = storedViews().map((v) => new Vector3(...v.position));

/** A camera at the view's distance, turned `degrees` away from view i sideways. */
function near(i: number, degrees: number): Vector3 {
  const axis = new Vector3().crossVectors(views[i], new Vector3(0, 1, 0)).normalize();
  return views[i].clone().applyAxisAngle(axis, (degrees * Math.PI) / 180);
}

describe('sculpture camera', () => {
  it.each([
    ['15° from view 3 snaps into it', 2, 15, { index: 2, ms: 700 + 90 * 15 }],
    ['17° from view 3 stays put', 2, 17, null],
    ['5° from view 1 snaps quickly', 0, -5, { index: 0, ms: 700 + 90 * 5 }],
  ])('%s', (_, view, degrees, expected) => {
    const flight = snapFlight(near(view, degrees), views);
    if (!expected) expect(flight).toBeNull();
    else {
      expect(flight!.index).toBe(expected.index);
      expect(flight!.ms).toBeCloseTo(expected.ms, 3);
    }
  });

  it('shows a view only within 0.8° of it', () => {
    expect(shownView(near(1, 0.5), views)).toBe('1');
    expect(shownView(near(1, 1), views)).toBe('free');
  });

  it('flies along the sphere with eased progress, changing the distance linearly', () => {
    const from = views[0].clone().multiplyScalar(1.55);
    expect(flightPosition(from, views[2], 0).distanceTo(from)).toBeLessThan(1e-9);
    expect(flightPosition(from, views[2], 1).distanceTo(views[2])).toBeLessThan(1e-9);
    const middle = flightPosition(from, views[2], 0.5);
    expect(middle.length()).toBeCloseTo((from.length() + views[2].length()) / 2, 9);
    expect([0, 0.25, 0.5, 0.75, 1].map(easeInOutCubic)).toEqual([0, 0.0625, 0.5, 0.9375, 1]);
  });

  it('scatters to the far side, 1.55 × the view distance away', () => {
    for (const r of [0, 0.5, 0.999]) {
      const p = scatterPoint(5.2, () => r);
      expect(p.length()).toBeCloseTo(8.06, 9);
      // Every view looks from z > 0.
      expect(p.z).toBeLessThan(0);
    }
  });

  it('keeps the picture width in a narrow stage and thins lines in a small one', () => {
    expect(stageFov(30, 2, 1.6)).toBe(30);
    const fov = stageFov(30, 0.8, 1.6);
    expect(Math.tan((fov * Math.PI) / 360) * 0.8).toBeCloseTo(Math.tan(Math.PI / 12) * 1.6, 9);
    expect(lineWidthPixels(3.2, 2, 1800, 30, 30)).toBeCloseTo(12.8, 9);
    expect(lineWidthPixels(3.2, 1, 300, 30, 30)).toBeCloseTo(3.2 * 0.55, 9);
  });
});
