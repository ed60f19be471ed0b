// Test page: the studio with the line-sculpture card (scene URL from the
// query), or with `home` the overview page's showcase of the prepared scenes.
import { createRoot } from 'react-dom/client';
import { StudioViewer } from '../../StudioViewer';
import { holdPixelRatioWhenAsked } from '../../testing/steady-ratio';
import { SculptureCard } from '../SculptureCard';
import { SculptureShowcase } from '../SculptureShowcase';
import '../../testing/harness.css';

const q = new URLSearchParams(location.search);
holdPixelRatioWhenAsked(q);

createRoot(document.getElementById('root')!).render(
  <main className="harness">
    {q.has('home') ? (
      <SculptureShowcase />
    ) : (
      <StudioViewer
        plyUrl={q.get('url') ?? ''}
        sceneFormat={q.get('format') === 'splat' ? 'splat' : 'ply'}
        sculptureCard={(studio) => {
          // The tests read the studio camera through the handle.
          Object.assign(window, { studio });
          return <SculptureCard studio={studio} />;
        }}
      />
    )}
  </main>,
);
