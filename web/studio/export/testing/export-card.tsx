// Test page: one StudioViewer with the export card, scene URL from the query.
// With `bench` in the query the page also offers the benchmark's baselines
// and the export keeps the tier's width whatever its time estimate says;
// `budget` and `fps` replace the tier's export time budget (0: always the
// fallback width) and frame rate; with `steady` the pixel ratio holds still.
import { createRoot } from 'react-dom/client';
import type { RenderProfile } from '../../../shared/tiers';
import { StudioViewer, type StudioHandle } from '../../StudioViewer';
import { StudioSession } from '../../viewer/studio-session';
import { ExportCard } from '../ExportCard';
import { encodeOnlyFps, renderOnlyFps } from './bench-loops';
import { holdPixelRatioWhenAsked } from '../../testing/steady-ratio';
import '../../testing/harness.css';

const q = new URLSearchParams(location.search);
holdPixelRatioWhenAsked(q);
const url = q.get('url') ?? '';
const bench = q.has('bench');

/** The export settings the query replaces in the tier's profile. */
function profileChanges(): Partial<RenderProfile> {
  const changes: Partial<RenderProfile> = {};
  if (bench) changes.exportBudgetSeconds = Infinity;
  if (q.has('budget')) changes.exportBudgetSeconds = Number(q.get('budget'));
  if (q.has('fps')) changes.exportFps = Number(q.get('fps'));
  return changes;
}
const changes = profileChanges();

const profileOf = Object.getOwnPropertyDescriptor(StudioSession.prototype, 'currentProfile')!.get!;

/** Lets the session's profile carry the query's changes. */
function changeProfile(session: StudioSession | null): void {
  if (!session || Object.keys(changes).length === 0 || Object.hasOwn(session, 'currentProfile')) return;
  Object.defineProperty(session, 'currentProfile', {
    get: () => {
      const profile = profileOf.call(session);
      return profile && { ...profile, ...changes };
    },
  });
}

function card(studio: StudioHandle) {
  changeProfile(studio.session);
  if (bench) Object.assign(window, { exportBench: { studio, renderOnlyFps, encodeOnlyFps } });
  return <ExportCard studio={studio} />;
}

createRoot(document.getElementById('root')!).render(
  <main className="harness">
    <StudioViewer plyUrl={url} sceneFormat={/\.ply(\?|$)/.test(url) ? 'ply' : 'splat'} exportCard={card} />
  </main>,
);
