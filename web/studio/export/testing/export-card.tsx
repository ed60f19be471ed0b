// The export card of the studio test page, its settings from the query.
// With `bench` the page also offers the benchmark's baselines and the export
// keeps the tier's width whatever its time estimate says; `budget` and `fps`
// replace the tier's export time budget (0: always the fallback width) and
// frame rate.
import type { RenderProfile } from '../../../shared/tiers';
import type { StudioHandle } from '../../StudioViewer';
import { StudioSession } from '../../viewer/studio-session';
import { ExportCard } from '../ExportCard';
import { encodeOnlyFps, renderOnlyFps } from './bench-loops';

/** The export settings the query replaces in the tier's profile. */
function profileChanges(q: URLSearchParams): Partial<RenderProfile> {
  const changes: Partial<RenderProfile> = {};
  if (q.has('bench')) changes.exportBudgetSeconds = Infinity;
  if (q.has('budget')) changes.exportBudgetSeconds = Number(q.get('budget'));
  if (q.has('fps')) changes.exportFps = Number(q.get('fps'));
  return changes;
}

/** Lets the session's profile carry the query's changes. */
function changeProfile(session: StudioSession | null, changes: Partial<RenderProfile>): void {
  if (!session || Object.keys(changes).length === 0 || Object.hasOwn(session, 'currentProfile')) return;
  const profileOf = Object.getOwnPropertyDescriptor(StudioSession.prototype, 'currentProfile')!.get!;
  Object.defineProperty(session, 'currentProfile', {
    get: () => {
      const profile = profileOf.call(session);
      return profile && { ...profile, ...changes };
    },
  });
}

export function exportCardFromQuery(q: URLSearchParams) {
  const changes = profileChanges(q);
  return function card(studio: StudioHandle) {
    changeProfile(studio.session, changes);
    if (q.has('bench')) Object.assign(window, { exportBench: { studio, renderOnlyFps, encodeOnlyFps } });
    return <ExportCard studio={studio} />;
  };
}
