// The studio card's state: capture on the page, paint and lift in a worker
// started per generation, keep the last result while the studio lives.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { StudioHandle } from '../StudioViewer';
import type { CapturedImage, Sculpture } from './params';

export type CardState =
  | { kind: 'idle' }
  | { kind: 'capture' }
  | { kind: 'build'; progress: number }
  | { kind: 'error'; message: string };

export const MESSAGE_CAPTURE_FAILED = '取景失败，请重试。';
export const MESSAGE_WORKER_FAILED = '生成失败，请重试。';
export const ERROR_PREFIX = '生成失败：';

type WorkerReply =
  | { stage: 'paint' | 'lift'; progress: number }
  | ({ done: true } & Sculpture)
  | { error: string };

function startWorker(): Worker {
  return new Worker(new URL('./sculpture.worker.ts', import.meta.url), { type: 'module' });
}

export function useSculpture(studio: StudioHandle) {
  const [state, setState] = useState<CardState>({ kind: 'idle' });
  const [result, setResult] = useState<Sculpture | null>(null);
  const [open, setOpen] = useState(false);
  const worker = useRef<Worker | null>(null);
  const session = studio.session;

  // Set when the card goes: a capture that ends after the studio closed starts no worker.
  const closed = useRef(false);

  const stopWorker = useCallback(() => {
    worker.current?.terminate();
    worker.current = null;
  }, []);
  useEffect(() => {
    closed.current = false;
    return () => {
      closed.current = true;
      stopWorker();
    };
  }, [stopWorker]);

  const build = useCallback(
    (images: CapturedImage[]) => {
      setState({ kind: 'build', progress: 0 });
      stopWorker();
      const w = (worker.current = startWorker());
      const fail = (message: string) => {
        if (worker.current !== w) return;
        stopWorker();
        setState({ kind: 'error', message });
      };
      w.onmessage = ({ data }: MessageEvent<WorkerReply>) => {
        if (worker.current !== w) return;
        if ('error' in data) fail(ERROR_PREFIX + data.error);
        else if ('done' in data) {
          stopWorker();
          setResult({ meta: data.meta, bin: data.bin });
          setState({ kind: 'idle' });
          setOpen(true);
        } else setState({ kind: 'build', progress: data.progress });
      };
      w.onerror = () => fail(MESSAGE_WORKER_FAILED);
      w.postMessage({ images }, images.map((image) => image.rgba.buffer as ArrayBuffer));
    },
    [stopWorker],
  );

  const generate = useCallback(async () => {
    setState({ kind: 'capture' });
    let images: CapturedImage[];
    try {
      if (!session) throw new Error('场景还没准备好。');
      images = await session.captureThreeViews();
    } catch (error) {
      const message = (error as { message?: unknown } | null)?.message;
      setState({ kind: 'error', message: typeof message === 'string' && message ? message : MESSAGE_CAPTURE_FAILED });
      return;
    }
    if (!closed.current) build(images);
  }, [session, build]);

  return { state, result, open, setOpen, generate };
}
