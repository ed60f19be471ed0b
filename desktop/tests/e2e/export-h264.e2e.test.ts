// The desktop web view must encode H.264 for the studio's video export: the
// configurations the export asks for are accepted (with or without the
// hardware preference) and frames drawn on a canvas come out as chunks, the
// first one a key frame carrying the decoder configuration.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostSession } from './harness';

interface EncodeAnswer {
  supported: boolean;
  chunks: number;
  firstKey: boolean;
  description: boolean;
  error?: string;
}

describe('H.264 encoding in the desktop web view', () => {
  let host: HostSession;
  beforeAll(async () => {
    host = await HostSession.start();
  });
  afterAll(() => host?.close());

  it.each([
    ['avc1.42001f', 960, 640],
    ['avc1.420028', 1280, 852],
  ])('encodes %s at %i × %i', async (codec, width, height) => {
    const answer = await host.runAsync<EncodeAnswer>(
      `const [codec, width, height] = args;
       (async () => {
         const base = { codec, width, height, bitrate: 8000000, framerate: 30 };
         let config = { ...base, hardwareAcceleration: 'prefer-hardware' };
         if (!(await VideoEncoder.isConfigSupported(config)).supported) config = base;
         if (!(await VideoEncoder.isConfigSupported(config)).supported) return done({ supported: false, chunks: 0 });
         const chunks = [];
         let description = false;
         let failure;
         const encoder = new VideoEncoder({
           output: (chunk, meta) => { chunks.push(chunk.type); description ||= !!meta?.decoderConfig; },
           error: (e) => { failure = String(e); },
         });
         encoder.configure(config);
         const canvas = new OffscreenCanvas(width, height);
         const ctx = canvas.getContext('2d');
         for (let i = 0; i < 10; i++) {
           ctx.fillStyle = 'hsl(' + i * 30 + ', 70%, 50%)';
           ctx.fillRect(0, 0, width, height);
           const frame = new VideoFrame(canvas, { timestamp: Math.round(i * 1e6 / 30), duration: 33333 });
           encoder.encode(frame, { keyFrame: i === 0 });
           frame.close();
         }
         await encoder.flush();
         encoder.close();
         done({ supported: true, chunks: chunks.length, firstKey: chunks[0] === 'key', description, error: failure ?? '' });
       })().catch((e) => done({ supported: false, chunks: 0, error: String(e) }));`,
      codec,
      width,
      height,
    );
    expect(answer).toMatchObject({ supported: true, chunks: 10, firstKey: true, description: true });
    expect(answer.error).toBe('');
  });
});
