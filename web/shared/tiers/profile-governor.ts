// A renderer's pixel ratio under the current render profile: the governor
// always reads the bounds of the profile in force, so a change of tier moves
// both the ratio and the limits it adapts within.
import { PixelRatioGovernor, type PixelRatioBounds } from './governor';
import { isUltraOnIntegrated, movingPixelRatio, type RenderProfile } from './profile';

/** Bounds while the camera moves: ultra on an integrated GPU tops out at the moving ratio. */
export function movingBounds(profile: RenderProfile): PixelRatioBounds {
  const max = isUltraOnIntegrated(profile) ? movingPixelRatio(profile) : profile.maxPixelRatio;
  return { minPixelRatio: profile.minPixelRatio, maxPixelRatio: max };
}

export class ProfileGovernor {
  private current: RenderProfile;
  private readonly governor: PixelRatioGovernor;

  constructor(profile: RenderProfile, refreshRate?: Promise<number>) {
    this.current = profile;
    this.governor = new PixelRatioGovernor(() => movingBounds(this.current), movingBounds(profile).maxPixelRatio, refreshRate);
  }

  get profile(): RenderProfile {
    return this.current;
  }

  get ratio(): number {
    return this.governor.ratio;
  }

  /** Takes another profile and starts again from its top ratio, which it returns. */
  useProfile(profile: RenderProfile): number {
    this.current = profile;
    const top = movingBounds(profile).maxPixelRatio;
    this.governor.set(top);
    return top;
  }

  tick(now: number, paused = false): number | undefined {
    return this.governor.tick(now, paused);
  }
}
