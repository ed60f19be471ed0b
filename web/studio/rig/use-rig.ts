// Rig state of one studio viewer: ticked moves, the live move, the shot
// sequence with its leaving chips, and the sequence preview.
import { useCallback, useMemo, useRef, useState } from 'react';
import { buildTimeline, shotList, type Chip, type MoveId } from '../moves';

export type LiveMove = MoveId | 'free';

export interface RigCamera {
  setPreviewMode(id: LiveMove): void;
  playSequence(ids: MoveId[]): void;
}

const LEAVE_FALLBACK_MS = 700;

export function useRig(camera: RigCamera, reducedMotion: boolean) {
  const [ticked, setTicked] = useState<MoveId[]>([]);
  const [live, setLive] = useState<LiveMove>('free');
  const [sequence, setSequence] = useState<Chip[]>([]);
  const [leaving, setLeaving] = useState<ReadonlySet<number>>(new Set());
  const [seqPreview, setSeqPreview] = useState(false);
  const serial = useRef(0);
  // Mirrors for handlers fired twice before React re-renders (fast Backspace).
  const leavingNow = useRef(new Set<number>());
  const sequenceNow = useRef<Chip[]>([]);
  sequenceNow.current = sequence;

  const preview = useCallback(
    (id: LiveMove) => {
      setLive(id);
      setSeqPreview(false);
      camera.setPreviewMode(id);
    },
    [camera],
  );

  const toggleMove = useCallback(
    (id: MoveId) => {
      if (!ticked.includes(id)) {
        setTicked([...ticked, id]);
        preview(id);
        return;
      }
      const rest = ticked.filter((t) => t !== id);
      setTicked(rest);
      if (live === id) preview(rest.length ? rest[rest.length - 1] : 'free');
    },
    [ticked, live, preview],
  );

  const clearTicked = useCallback(() => {
    setTicked([]);
    if (live !== 'free') preview('free');
  }, [live, preview]);

  const appendTicked = useCallback(() => {
    const chips = ticked.map((p) => ({ p, k: ++serial.current }));
    setSequence((seq) => [...seq, ...chips]);
    setTicked([]);
  }, [ticked]);

  const drop = useCallback((k: number) => {
    leavingNow.current.delete(k);
    setSequence((seq) => seq.filter((c) => c.k !== k));
    setLeaving(new Set(leavingNow.current));
  }, []);

  const removeChip = useCallback(
    (k: number) => {
      if (leavingNow.current.has(k)) return;
      if (seqPreview) preview('free');
      setSeqPreview(false);
      if (reducedMotion) {
        setSequence((seq) => seq.filter((c) => c.k !== k));
        return;
      }
      leavingNow.current.add(k);
      setLeaving(new Set(leavingNow.current));
      window.setTimeout(() => {
        if (leavingNow.current.has(k)) drop(k);
      }, LEAVE_FALLBACK_MS);
    },
    [seqPreview, preview, reducedMotion, drop],
  );

  const removeLast = useCallback(() => {
    const last = [...sequenceNow.current].reverse().find((c) => !leavingNow.current.has(c.k));
    if (last) removeChip(last.k);
  }, [removeChip]);

  const clearSequence = useCallback(() => {
    leavingNow.current.clear();
    setLeaving(new Set());
    setSequence([]);
    preview('free');
  }, [preview]);

  const toggleSequencePreview = useCallback(() => {
    if (seqPreview) {
      preview('free');
      return;
    }
    setLive('free');
    setSeqPreview(true);
    camera.playSequence(sequence.map((c) => c.p));
  }, [seqPreview, preview, camera, sequence]);

  /** The camera left the previews on its own (fly keys, end of an export). */
  const cameraWentFree = useCallback(() => {
    setLive('free');
    setSeqPreview(false);
  }, []);

  const shots = useMemo(() => shotList(sequence, ticked, live), [sequence, ticked, live]);
  const total = useMemo(() => buildTimeline(shots, true).total, [shots]);

  return {
    ticked, live, sequence, leaving, seqPreview, shots, total,
    preview, toggleMove, clearTicked, appendTicked, removeChip, removeLast, drop, clearSequence,
    toggleSequencePreview, cameraWentFree,
  };
}

export type Rig = ReturnType<typeof useRig>;
