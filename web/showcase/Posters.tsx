// The photographs under the live view: the current scene's poster and the
// previous one fading out.
import { POSTER_SIZES, posterPath, posterSrcSet } from './scene-file';
import type { ShowcaseScene } from './scenes';

export function Posters({ scene, previous }: { scene: ShowcaseScene; previous: ShowcaseScene | null }) {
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
        alt={scene.alt}
      />
    </div>
  );
}
