import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MESSAGE_ENCODER_TIMEOUT, Mp4Encoder } from './encoder';

const CLOSED_CODEC = "Failed to execute 'encode' on 'VideoEncoder': Cannot call 'encode' on a closed codec.";

/** Stands in for the web view's encoder: records its state, fails or drains on demand. */
class StubEncoder {
  static last: StubEncoder;
  state: CodecState = 'unconfigured';
  encodeQueueSize = 0;
  constructor(private readonly init: VideoEncoderInit) {
    StubEncoder.last = this;
  }
  configure(config: VideoEncoderConfig): void {
    if (config.codec === 'refused') throw new TypeError('Unsupported codec');
    this.state = 'configured';
  }
  encode(): void {
    if (this.state === 'closed') throw new DOMException(CLOSED_CODEC, 'InvalidStateError');
  }
  flush(): Promise<void> {
    return this.state === 'closed' ? Promise.reject(new DOMException('Aborted due to close()', 'AbortError')) : Promise.resolve();
  }
  close(): void {
    this.state = 'closed';
  }
  /** What the web view does when encoding fails: close, then report. */
  failWith(message: string): void {
    this.state = 'closed';
    this.init.error(new DOMException(message, 'EncodingError'));
  }
}

const CONFIG: VideoEncoderConfig = { codec: 'avc1.42001f', width: 64, height: 48, bitrate: 1_000_000, framerate: 30 };
const frame = {} as VideoFrame;

beforeEach(() => {
  vi.stubGlobal('VideoEncoder', StubEncoder);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('Mp4Encoder', () => {
  it('closes the encoder it made when opening fails', async () => {
    await expect(Mp4Encoder.open({ ...CONFIG, codec: 'refused' }, 30)).rejects.toThrow('Unsupported codec');
    expect(StubEncoder.last.state).toBe('closed');
  });

  it.each([
    ['encode', (e: Mp4Encoder) => e.encode(frame, true)],
    ['flush', (e: Mp4Encoder) => e.flush()],
  ])('reports the encoder’s own error when it fails just before %s', async (_, call) => {
    const encoder = await Mp4Encoder.open(CONFIG, 30);
    encoder.check();
    StubEncoder.last.failWith('Encoder out of memory');
    await expect(async () => call(encoder)).rejects.toThrow('Encoder out of memory');
    encoder.close();
  });

  it.each([
    // One frame taken off the queue every 10 s: 40 s of waiting, never 30 s without progress.
    { name: 'waits out a slow encoder that keeps progressing', stepMs: 10_000, result: 'drained' },
    { name: 'gives up on an encoder that takes nothing off its queue for 30 s', stepMs: Infinity, result: MESSAGE_ENCODER_TIMEOUT },
  ])('$name', async ({ stepMs, result }) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'performance'] });
    const encoder = await Mp4Encoder.open(CONFIG, 30);
    const stub = StubEncoder.last;
    stub.encodeQueueSize = 10;
    let sinceStep = 0;
    const ending = encoder.drain(() => {
      sinceStep += 8;
      if (sinceStep >= stepMs) {
        sinceStep = 0;
        stub.encodeQueueSize--;
      }
    }).then(() => 'drained', (e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(60_000);
    await expect(ending).resolves.toBe(result);
    encoder.close();
  });
});
