// Test page: one StudioViewer on a themed page, its inputs from the query.
import { createRoot } from 'react-dom/client';
import { StudioViewer } from '../StudioViewer';
import './harness.css';

const q = new URLSearchParams(location.search);
document.documentElement.dataset.theme = q.get('theme') === 'dark' ? 'dark' : 'light';

createRoot(document.getElementById('root')!).render(
  <main className="harness">
    <StudioViewer
      plyUrl={q.get('url') ?? ''}
      sceneFormat={q.get('format') === 'ply' ? 'ply' : 'splat'}
      posterUrl={q.get('poster') ?? undefined}
      previewQuality={q.get('quality') === 'mobile' ? 'mobile' : 'full'}
      parseLimitMs={q.has('parseLimit') ? Number(q.get('parseLimit')) : undefined}
    />
  </main>,
);
