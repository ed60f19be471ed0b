// With `steady` in a test page's query the pixel ratio stays where it started
// whatever the frame times, so pictures and sizes taken at different moments
// match and a slow machine cannot move them.
import { PixelRatioGovernor } from '../../shared/tiers';

export function holdPixelRatioWhenAsked(query: URLSearchParams): void {
  if (query.has('steady')) PixelRatioGovernor.prototype.tick = () => undefined;
}
