// The next edit: its base, the assistant's delivered prompt, the output
// resolution, the outpainting ratio and the prompt itself.
import { useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import { SegmentedControl, prefersReducedMotion } from '../ui';
import { setRetouchFields } from './operations';
import { versionLabel, versionsOf, type Resolution, type RetouchState } from './retouch-state';
import { RESOLUTIONS, TEXT, baseChip, deliveredNote, padNote } from './texts';

interface Props {
  retouchKey: string;
  state: RetouchState;
  busy: boolean;
  blocked: boolean;
  onSend(): void;
}

const FOCUS_WINDOW_MS = 8_000;

/** Brings the prompt field into view once the assistant has just written it. */
function useDeliveredFocus(field: RefObject<HTMLTextAreaElement | null>, delivered: number): void {
  useEffect(() => {
    const element = field.current;
    if (!element || !delivered || Date.now() - delivered > FOCUS_WINDOW_MS) return;
    element.scrollIntoView({ block: 'center', behavior: prefersReducedMotion() ? 'auto' : 'smooth' });
    element.focus({ preventScroll: true });
  }, [field, delivered]);
}

export function Composer({ retouchKey, state, busy, blocked, onSend }: Props) {
  const field = useRef<HTMLTextAreaElement>(null);
  useDeliveredFocus(field, state.delivered);
  const set = (fields: Parameters<typeof setRetouchFields>[1]) => setRetouchFields(retouchKey, fields);
  const canSend = !busy && !blocked && state.draft.trim() !== '';
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey) && canSend) {
      e.preventDefault();
      onSend();
    }
  };
  const baseLabel = versionLabel(versionsOf(state.chat), state.base);
  const resolution = RESOLUTIONS.find((r) => r.value === state.resolution)!;
  return (
    <section className="retouch-card retouch-composer">
      {state.base && (
        <p className="retouch-chip">
          {baseChip(baseLabel)}
          <button type="button" aria-label="×" onClick={() => set({ base: '' })}>
            ×
          </button>
        </p>
      )}
      {state.delivered > 0 && state.draft && <p className="retouch-delivered">{deliveredNote(state.deliveredTitle)}</p>}
      <div className="retouch-resolution">
        <span className="retouch-caption">{TEXT.resolutionCaption}</span>
        <SegmentedControl<Resolution>
          label={TEXT.resolutionCaption}
          options={RESOLUTIONS}
          value={state.resolution}
          disabled={busy}
          onChange={(value) => set({ resolution: value })}
        />
        <span className="retouch-quiet">{resolution.caption}</span>
      </div>
      {state.pad > 0 && (
        <p className="retouch-pad">
          {padNote(state.pad)}
          <button type="button" className="retouch-link" onClick={() => set({ pad: 0 })}>
            {TEXT.cancelPad}
          </button>
        </p>
      )}
      <textarea
        ref={field}
        aria-label={TEXT.promptLabel}
        placeholder={TEXT.promptPlaceholder}
        rows={state.draft.length > 80 ? 8 : 3}
        value={state.draft}
        onChange={(e) => set({ draft: e.target.value })}
        onKeyDown={onKeyDown}
      />
      <div className="retouch-send-row">
        <button type="button" className="retouch-send" disabled={!canSend} onClick={onSend}>
          {TEXT.send}
        </button>
      </div>
    </section>
  );
}
