// Test page: one StudioViewer on a themed page, its inputs from the query;
// with `export` in the query it shows the export card.
import { createRoot } from 'react-dom/client';
import { exportCardFromQuery } from '../export/testing/export-card';
import { StudioViewer, type StudioHandle } from '../StudioViewer';
import { holdPixelRatioWhenAsked } from './steady-ratio';
import './harness.css';

const q = new URLSearchParams(location.search);
document.documentElement.dataset.theme = q.get('theme') === 'dark' ? 'dark' : 'light';
holdPixelRatioWhenAsked(q);

/** Keeps the studio handle on `window.studio` for the tests; shows no card. */
function exposeStudio(studio: StudioHandle) {
  Object.assign(window, { studio });
  return null;
}

const card = q.has('export') ? exportCardFromQuery(q) : exposeStudio;

createRoot(document.getElementById('root')!).render(
  <main className="harness">
    <StudioViewer
      plyUrl={q.get('url') ?? ''}
      sceneFormat={q.get('format') === 'ply' ? 'ply' : 'splat'}
      posterUrl={q.get('poster') ?? undefined}
      previewQuality={q.get('quality') === 'mobile' ? 'mobile' : 'full'}
      exportCard={card}
      parseLimitMs={q.has('parseLimit') ? Number(q.get('parseLimit')) : undefined}
    />
  </main>,
);
