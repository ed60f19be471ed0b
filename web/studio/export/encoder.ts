// H.264 encoding into an in-memory MP4: the encoder configuration with its
// hardware retry, the writer fed from the encoder's output, back-pressure.
import { BufferTarget, EncodedPacket, EncodedVideoPacketSource, Mp4OutputFormat, Output } from 'mediabunny';

export const MESSAGE_UNSUPPORTED_SIZE = '当前设备不支持此尺寸的 H.264 编码，请选择较低画质后重试。';
export const MESSAGE_ENCODER_TIMEOUT = '编码器响应超时，请重试。';

const MAX_QUEUE = 6;
const QUEUE_POLL_MS = 8;
const QUEUE_LIMIT_MS = 30_000;

export interface EncodeSettings {
  codec: string;
  width: number;
  height: number;
  bitrate: number;
  fps: number;
}

/** The configuration the encoder accepts: hardware preferred, else without the preference. */
export async function supportedConfig(s: EncodeSettings): Promise<VideoEncoderConfig> {
  const base: VideoEncoderConfig = { codec: s.codec, width: s.width, height: s.height, bitrate: s.bitrate, framerate: s.fps };
  for (const config of [{ ...base, hardwareAcceleration: 'prefer-hardware' as const }, base]) {
    const answer = await VideoEncoder.isConfigSupported(config).catch(() => null);
    if (answer?.supported) return config;
  }
  throw new Error(MESSAGE_UNSUPPORTED_SIZE);
}

/** Whether this web view can encode a small H.264 video at all. */
export async function canEncodeH264(): Promise<boolean> {
  if (typeof VideoEncoder === 'undefined' || typeof VideoFrame === 'undefined') return false;
  try {
    await supportedConfig({ codec: 'avc1.42001f', width: 640, height: 360, bitrate: 2_000_000, fps: 30 });
    return true;
  } catch {
    return false;
  }
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** One encoder writing one avc track of a plain fast-start MP4 held in memory. */
export class Mp4Encoder {
  private readonly target = new BufferTarget();
  private readonly output = new Output({ format: new Mp4OutputFormat({ fastStart: 'in-memory' }), target: this.target });
  private readonly source = new EncodedVideoPacketSource('avc');
  private readonly encoder: VideoEncoder;
  private writing: Promise<void> = Promise.resolve();
  private failure: Error | null = null;
  /** Chunks received so far: the encoder's progress. */
  private outputs = 0;

  private constructor(fps: number) {
    this.output.addVideoTrack(this.source, { frameRate: fps });
    this.encoder = new VideoEncoder({
      output: (chunk, meta) => {
        this.outputs++;
        const packet = EncodedPacket.fromEncodedChunk(chunk);
        this.writing = this.writing.then(() => this.source.add(packet, meta)).catch((e) => this.fail(e));
      },
      error: (e) => this.fail(e),
    });
  }

  /** A started writer with a configured encoder; on failure both are closed again. */
  static async open(config: VideoEncoderConfig, fps: number): Promise<Mp4Encoder> {
    const writer = new Mp4Encoder(fps);
    try {
      await writer.output.start();
      writer.encoder.configure(config);
    } catch (error) {
      writer.close();
      throw error;
    }
    return writer;
  }

  private fail(e: unknown): void {
    this.failure ??= e instanceof Error ? e : new Error(String(e));
  }

  /** Throws the first error the encoder or the writer reported. */
  check(): void {
    if (this.failure) throw this.failure;
  }

  encode(frame: VideoFrame, keyFrame: boolean): void {
    this.reportingOwnFailure(() => this.encoder.encode(frame, { keyFrame }));
  }

  /**
   * Waits while more than six frames are queued. Only an encoder that makes
   * no progress (no chunk out, no frame taken off the queue) for 30 s of this
   * waiting counts as hung: a slow one keeps the export going. `check` is
   * called on every poll and stops the wait by throwing.
   */
  async drain(check: () => void): Promise<void> {
    let queued = this.encoder.encodeQueueSize;
    let outputs = this.outputs;
    let progressAt = performance.now();
    while (this.encoder.encodeQueueSize > MAX_QUEUE) {
      await sleep(QUEUE_POLL_MS);
      this.check();
      check();
      const now = performance.now();
      if (this.outputs !== outputs || this.encoder.encodeQueueSize < queued) progressAt = now;
      else if (now - progressAt > QUEUE_LIMIT_MS) throw new Error(MESSAGE_ENCODER_TIMEOUT);
      queued = this.encoder.encodeQueueSize;
      outputs = this.outputs;
    }
  }

  async flush(): Promise<void> {
    await this.reportingOwnFailure(() => this.encoder.flush());
    await this.writing;
    this.check();
  }

  /**
   * Runs an encoder call; when it throws because the encoder failed (and
   * closed) meanwhile, the encoder's own error is thrown instead of the
   * call's "closed codec" complaint.
   */
  private reportingOwnFailure<T>(call: () => T): T {
    try {
      const result = call();
      if (result instanceof Promise) return result.catch((e: unknown) => this.rethrow(e)) as T;
      return result;
    } catch (error) {
      return this.rethrow(error);
    }
  }

  private rethrow(error: unknown): never {
    this.check();
    throw error;
  }

  /** Finishes the container and returns the whole file. */
  async finish(): Promise<Blob> {
    await this.output.finalize();
    return new Blob([this.target.buffer!], { type: 'video/mp4' });
  }

  close(): void {
    if (this.encoder.state !== 'closed') this.encoder.close();
    if (this.output.state === 'started') void this.output.cancel().catch(() => undefined);
  }
}
