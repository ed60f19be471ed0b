// A screenshot the user takes through the browser's screen sharing: the first
// frame of a one-frame-per-second stream, whose tracks are always stopped.
import { AssistantImageError, encodeForAssistant } from './encode';

const FRAME_WAIT_MS = 12_000;

export function screenCaptureAvailable(): boolean {
  return typeof navigator !== 'undefined' && typeof navigator.mediaDevices?.getDisplayMedia === 'function';
}

/** The user declined to share; no message is due. */
export const isCaptureRefusal = (error: unknown) => error instanceof DOMException && error.name === 'NotAllowedError';

function firstFrame(video: HTMLVideoElement): Promise<void> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new AssistantImageError('画面读取超时，请重试。')), FRAME_WAIT_MS);
    const settle = (fail?: Error) => {
      clearTimeout(timer);
      if (fail) reject(fail);
      else resolve();
    };
    video.addEventListener('loadeddata', () => settle(), { once: true });
    video.addEventListener('error', () => settle(new AssistantImageError('无法读取画面。')), { once: true });
  });
}

export async function captureScreen(): Promise<string> {
  const stream = await navigator.mediaDevices.getDisplayMedia({ video: { frameRate: 1 }, audio: false });
  try {
    const video = document.createElement('video');
    video.muted = true;
    video.playsInline = true;
    video.srcObject = stream;
    const frame = firstFrame(video);
    await video.play().catch(() => undefined);
    await frame;
    return encodeForAssistant(video, video.videoWidth, video.videoHeight);
  } finally {
    for (const track of stream.getTracks()) track.stop();
  }
}
