// The photographs under the live view: the current scene's poster and the
// previous one fading out. A poster that cannot be loaded is hidden, leaving
// a backdrop in the scene's tint instead of a broken picture, as a scene
// that cannot be shown leaves its poster.
import { useState } from 'react';
import { POSTER_SIZES, posterPath, posterSrcSet } from './scene-file';
import type { ShowcaseScene } from './scenes';

export function Posters({ scene, previous }: { scene: ShowcaseScene; previous: ShowcaseScene | null }) {
  const [failed, setFailed] = useState<ReadonlySet<string>>(new Set());
  const fail = (id: string) => setFailed((known) => new Set(known).add(id));
  return (
    <div className="landing-posters">
      {previous && previous.id !== scene.id && (
        <img
          key={`prev-${previous.id}`}
          className="landing-poster"
          data-previous=""
          src={posterPath(previous)}
          srcSet={posterSrcSet(previous)}
          sizes={POSTER_SIZES}
          loading="eager"
          fetchPriority="low"
          data-failed={failed.has(previous.id) || undefined}
          onError={() => fail(previous.id)}
          alt=""
          aria-hidden="true"
        />
      )}
      <img
        key={scene.id}
        className="landing-poster"
        data-poster={scene.id}
        src={posterPath(scene)}
        srcSet={posterSrcSet(scene)}
        sizes={POSTER_SIZES}
        loading="eager"
        fetchPriority="high"
        data-failed={failed.has(scene.id) || undefined}
        onError={() => fail(scene.id)}
        alt={scene.alt}
      />
    </div>
  );
}
