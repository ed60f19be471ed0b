// The scene wall: filter chips, the folder of cards and the grid of scene
// tiles with the flipbook and the quotation among them.
import { useRef, useState } from 'react';
import { FILTERS, folderCards, sceneById, wallImage, WALL_TILES, type WallFilter, type WallTile } from './content';
import { FlipbookTile } from './FlipbookTile';
import { FolderFan } from './FolderFan';
import { GlitchTrail } from './GlitchTrail';
import { isTileHidden } from './wall-filter';
import { useReducedMotion } from './hooks';
import { Reveal } from './reveal';

function SceneTile({ id }: { id: string }) {
  const imageRef = useRef<HTMLImageElement>(null);
  const scene = sceneById(id);
  return (
    <>
      <img ref={imageRef} src={wallImage(id)} alt={scene?.alt ?? ''} loading="lazy" decoding="async" />
      <GlitchTrail imageRef={imageRef} />
      <p className="wall-caption">
        <span>{scene?.name}</span>
        <span className="wall-place">{scene?.place}</span>
      </p>
    </>
  );
}

function QuoteTile() {
  return (
    <blockquote className="wall-quote">
      <p>照片记住的，<br />比你看见的<span className="wall-quote-dot" aria-hidden="true">·</span>更多。</p>
      <small>展示页里的九个场景，各由一张照片重建。</small>
    </blockquote>
  );
}

function tileContent(tile: WallTile) {
  if (tile.id === 'flipbook') return <FlipbookTile />;
  if (tile.id === 'quote') return <QuoteTile />;
  return <SceneTile id={tile.id} />;
}

/** Opening a card: every tile shows again, then (next frame) its tile comes to the centre and flashes anew. */
function useTileOpener(setFilter: (f: WallFilter) => void, reduced: boolean) {
  return (id: string) => {
    setFilter('all');
    requestAnimationFrame(() => {
      const tile = document.querySelector<HTMLElement>(`.wall-tile[data-tile="${id}"]`);
      if (!tile) return;
      tile.scrollIntoView({ block: 'center', behavior: reduced ? 'auto' : 'smooth' });
      tile.removeAttribute('data-flash');
      void tile.offsetWidth; // restarts the flash animation
      tile.setAttribute('data-flash', '');
    });
  };
}

export function SceneWall() {
  const [filter, setFilter] = useState<WallFilter>('all');
  const gridRef = useRef<HTMLDivElement>(null);
  const reduced = useReducedMotion();
  const openTile = useTileOpener(setFilter, reduced);
  return (
    <Reveal as="section" variant="rise" className="scene-wall" aria-labelledby="scene-wall-title">
      <p className="overview-eyebrow">场景墙 · 9 个空间</p>
      <h2 id="scene-wall-title">走过的地方。</h2>
      <div className="wall-filters" role="group" aria-label="筛选场景">
        {FILTERS.map((f) => (
          <button key={f.value} type="button" aria-pressed={filter === f.value} onClick={() => setFilter(f.value)}>
            {f.label}
          </button>
        ))}
      </div>
      <FolderFan
        cards={folderCards()}
        label="场景"
        note="9 个空间"
        onOpen={() => gridRef.current?.scrollIntoView({ block: 'start', behavior: reduced ? 'auto' : 'smooth' })}
        onOpenCard={openTile}
      />
      <div ref={gridRef} className="wall-grid">
        {WALL_TILES.map((tile) => (
          <div key={tile.id} className="wall-tile" data-tile={tile.id} data-hidden={isTileHidden(tile, filter) || undefined}
            style={{ aspectRatio: tile.aspect }}>
            {tileContent(tile)}
          </div>
        ))}
      </div>
    </Reveal>
  );
}
