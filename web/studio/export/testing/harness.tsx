// Test page: one StudioViewer with the export card, scene URL from the query.
// With `bench` in the query the page also offers the benchmark's baselines.
import { createRoot } from 'react-dom/client';
import { StudioViewer, type StudioHandle } from '../../StudioViewer';
import { ExportCard } from '../ExportCard';
import { encodeOnlyFps, renderOnlyFps } from './bench-loops';
import '../../testing/harness.css';

const q = new URLSearchParams(location.search);
const url = q.get('url') ?? '';
const bench = q.has('bench');

function card(studio: StudioHandle) {
  if (bench) Object.assign(window, { exportBench: { studio, renderOnlyFps, encodeOnlyFps } });
  return <ExportCard studio={studio} />;
}

createRoot(document.getElementById('root')!).render(
  <main className="harness">
    <StudioViewer plyUrl={url} sceneFormat={/\.ply(\?|$)/.test(url) ? 'ply' : 'splat'} exportCard={card} />
  </main>,
);
