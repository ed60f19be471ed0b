// The preset picker: basic looks, film simulations behind a toggle, and the
// strength of the next edit. A chosen tile writes its prompt and pad.
import { useState } from 'react';
import { setRetouchFields } from './operations';
import { BASIC_PRESETS, FILM_GROUPS, composePresetPrompt, type RetouchPreset } from './presets';
import type { Strength } from './retouch-state';
import { PICKER, STRENGTHS } from './texts';

interface Props {
  retouchKey: string;
  strength: Strength;
  disabled: boolean;
}

function Tiles({ presets, chosen, disabled, onChoose }: { presets: readonly RetouchPreset[]; chosen: string; disabled: boolean; onChoose(p: RetouchPreset): void }) {
  return (
    <div className="retouch-tiles">
      {presets.map((preset) => (
        <button key={preset.id} type="button" className="retouch-tile" aria-pressed={preset.id === chosen} disabled={disabled} onClick={() => onChoose(preset)}>
          <strong>{preset.name}</strong>
          <span>{preset.note}</span>
        </button>
      ))}
    </div>
  );
}

export function PresetPicker({ retouchKey, strength, disabled }: Props) {
  const [chosen, setChosen] = useState<RetouchPreset | null>(null);
  const [filmOpen, setFilmOpen] = useState(false);
  const choose = (preset: RetouchPreset) => {
    setChosen(preset);
    setRetouchFields(retouchKey, { draft: composePresetPrompt(preset), pad: preset.pad });
  };
  const tileProps = { chosen: chosen?.id ?? '', disabled, onChoose: choose };
  return (
    <section className="retouch-card retouch-presets" aria-label={PICKER.name}>
      <div className="retouch-presets-head">
        <h2>{PICKER.heading}</h2>
        <label className="retouch-strength">
          <span className="retouch-hidden">{PICKER.strengthCaption}</span>
          <select value={strength} disabled={disabled} onChange={(e) => setRetouchFields(retouchKey, { strength: e.target.value as Strength })}>
            {STRENGTHS.map((s) => (
              <option key={s.value} value={s.value}>
                {s.label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <Tiles presets={BASIC_PRESETS} {...tileProps} />
      <button type="button" className="retouch-film-toggle" aria-expanded={filmOpen} onClick={() => setFilmOpen(!filmOpen)}>
        <strong>{PICKER.film}</strong>
        <span>{PICKER.filmBrands}</span>
        <span aria-hidden="true">{filmOpen ? '−' : '+'}</span>
      </button>
      {filmOpen &&
        FILM_GROUPS.map((group) => (
          <div key={group.name} className="retouch-film-group">
            <h3>{group.name}</h3>
            <Tiles presets={group.presets} {...tileProps} />
          </div>
        ))}
      <p className="retouch-quiet">{PICKER.note}</p>
      {chosen && (
        <details className="retouch-full-prompt">
          <summary>{PICKER.fullPrompt}</summary>
          <pre>{composePresetPrompt(chosen)}</pre>
        </details>
      )}
    </section>
  );
}
