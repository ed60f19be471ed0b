// The export's state for the studio: start, cancel and what the card and
// the overlay show. One run at a time; a run started for an older stage
// never writes into a newer one.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { StudioHandle } from '../StudioViewer';
import { lookFilter } from '../look/look';
import { canEncodeH264 } from './encoder';
import { deliverVideo } from './deliver';
import { ExportRun } from './run-export';

export interface VideoExport {
  supported: boolean;
  progress: number;
  status: string;
  error: string;
  canStart: boolean;
  start(): void;
  cancel(): void;
}

/** Whether the web view offers an H.264 encoder; true until the probe answers. */
function useH264Support(exportSupported: boolean): boolean {
  const [h264, setH264] = useState(true);
  useEffect(() => {
    if (!exportSupported) return;
    let live = true;
    void canEncodeH264().then((ok) => live && setH264(ok));
    return () => {
      live = false;
    };
  }, [exportSupported]);
  return exportSupported && h264;
}

export function useVideoExport(studio: StudioHandle, jobId: string | undefined): VideoExport {
  const supported = useH264Support(studio.exportSupported);
  const [progress, setProgress] = useState(0);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const run = useRef<ExportRun | null>(null);
  const latest = useRef(studio);
  latest.current = studio;

  const canStart = studio.ready && !studio.exporting && studio.shots.length > 0 && supported && !!studio.session;

  const start = useCallback(() => {
    const s = latest.current;
    if (!canStart || !s.session || run.current) return;
    const shots = [...s.shots];
    const current = new ExportRun(
      { stage: s.session, shots, lookFilter: lookFilter(s.look) },
      {
        setExporting: s.setExporting,
        onProgress: setProgress,
        onStatus: setStatus,
        onError: setError,
        returnToFree: () => latest.current.returnToFree(),
        deliver: (file) => deliverVideo(file, shots, jobId),
      },
    );
    run.current = current;
    void current.done.finally(() => {
      if (run.current === current) run.current = null;
    });
  }, [canStart, jobId]);

  const cancel = useCallback(() => run.current?.cancel(), []);
  useEffect(() => () => run.current?.cancel(), []);

  return { supported, progress, status, error, canStart, start, cancel };
}
