// The headline in the scene's language, drawn as tinted glass over the scene.
import type { ShowcaseScene } from './scenes';

export function GlassTitle({ scene, light }: { scene: ShowcaseScene; light: boolean }) {
  return (
    <h1 className="gt" lang={scene.lang} data-light={light || undefined} key={scene.id}>
      {scene.lines.map((line) => (
        <span key={line} className="gt-line">
          {line}
        </span>
      ))}
    </h1>
  );
}
