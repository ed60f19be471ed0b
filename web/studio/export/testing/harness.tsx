// Test page: one StudioViewer with the export card, scene URL from the query.
// With `bench` in the query the page also offers the benchmark's baselines
// and the export keeps the tier's width whatever its time estimate says.
import { createRoot } from 'react-dom/client';
import { StudioViewer, type StudioHandle } from '../../StudioViewer';
import { StudioSession } from '../../viewer/studio-session';
import { ExportCard } from '../ExportCard';
import { encodeOnlyFps, renderOnlyFps } from './bench-loops';
import '../../testing/harness.css';

const q = new URLSearchParams(location.search);
const url = q.get('url') ?? '';
const bench = q.has('bench');

const profileOf = Object.getOwnPropertyDescriptor(StudioSession.prototype, 'currentProfile')!.get!;

/** The session's profile with an unlimited time budget, so the fallback width is never chosen. */
function withoutTimeBudget(session: StudioSession | null): void {
  if (!session || Object.hasOwn(session, 'currentProfile')) return;
  Object.defineProperty(session, 'currentProfile', {
    get: () => {
      const profile = profileOf.call(session);
      return profile && { ...profile, exportBudgetSeconds: Infinity };
    },
  });
}

function card(studio: StudioHandle) {
  if (bench) {
    withoutTimeBudget(studio.session);
    Object.assign(window, { exportBench: { studio, renderOnlyFps, encodeOnlyFps } });
  }
  return <ExportCard studio={studio} />;
}

createRoot(document.getElementById('root')!).render(
  <main className="harness">
    <StudioViewer plyUrl={url} sceneFormat={/\.ply(\?|$)/.test(url) ? 'ply' : 'splat'} exportCard={card} />
  </main>,
);
