// The development of one photo into a scene: read, prepare, submit, poll,
// fall back from the local engine to the cloud, resume. Pure logic: the
// services, the clock and the network are injected, so the long waits can
// be driven by a controllable clock.
//
// Every asynchronous step carries the run number it was started under and
// does nothing once a newer start, cancel, resume or dispose raised it.
import type { ComputeChoice } from '../compute/compute-choice';
import { isStartingPhase, isUsablePhase, type EngineStatus } from '../compute/engine-status';
import { isLocalEngineAddress } from '../compute/task-address';
import { systemClock, type Clock } from '../clock';
import { createStore } from '../store';
import {
  FALLBACK_REASON,
  TEXT,
  compressingText,
  fallbackText,
  readingText,
  uploadText,
} from './texts';

export type CreateState = 'idle' | 'reading' | 'uploading' | 'processing' | 'done' | 'error';

export interface DevelopTask {
  id: string;
  base: string;
  started: number;
}

export interface StatusAnswer {
  status: string;
  stage?: string;
  message?: string;
  [field: string]: unknown;
}

export interface ReadProgress {
  read: number;
  total: number;
  stalled: boolean;
}

export interface UploadProgress {
  sent: number;
  total: number;
  bytesPerSecond: number;
}

export interface DevelopInputs {
  serviceAddress: string;
  taskAddress: string;
  choice: ComputeChoice;
  engine: EngineStatus;
}

export interface DevelopServices {
  warmUp(address: string): unknown;
  submitPhoto(
    photo: File,
    renderVideo: boolean,
    enhance: boolean,
    address: string,
    onProgress?: (progress: UploadProgress) => void,
  ): Promise<{ call_id: string }>;
  fetchStatus(callId: string, address: string): Promise<StatusAnswer>;
  isAcceptablePhoto(file: File): boolean;
  readPhoto(file: File, onProgress: (progress: ReadProgress) => void, signal: AbortSignal): Promise<Blob>;
  readPhotoFacts(blob: Blob): Promise<unknown>;
  preparePhoto(blob: Blob, name: string): Promise<{ file: File }>;
}

export interface Network {
  isOffline(): boolean;
  /** Calls the listener on every `online` event; returns the removal. */
  onOnline(listener: () => void): () => void;
}

export interface DevelopHooks {
  inputs(): DevelopInputs;
  /** Records the finished work; the page shows done only once this settles. */
  onDone(result: StatusAnswer): Promise<void>;
  onBusyChange(busy: boolean): void;
  onUploadMoment(file: File): void;
}

export interface DevelopView {
  state: CreateState;
  status: string;
  elapsed: number;
  error: string;
  renderVideo: boolean;
  readProgress: number;
  readStalled: boolean;
  prepared: File | null;
  hasTask: boolean;
  /** A developed scene whose recording failed waits for "重新保存到作品库". */
  unrecorded: boolean;
}

export const SUBMIT_LIMIT = 20 * 1_048_576;
const FIRST_POLL_MS = 1_500;
const POLL_MS = 3_000;
const ONLINE_POLL_MS = 300;
const TASK_LIMIT_MS = 1_500_000;
const LOCAL_LIMIT_MS = 120_000;
const LOCAL_VIDEO_LIMIT_MS = 240_000;
const RETRY_WINDOW_MS = 180_000;
const ENGINE_WAIT_MS = 45_000;
const ENGINE_CHECK_MS = 250;

const browserNetwork: Network = {
  isOffline: () => typeof navigator !== 'undefined' && navigator.onLine === false,
  onOnline(listener) {
    window.addEventListener('online', listener);
    return () => window.removeEventListener('online', listener);
  },
};

interface FallbackPhoto {
  file: File;
  renderVideo: boolean;
}

interface PollRun {
  failures: number;
  firstFailure: number | null;
  localLimit: number;
}

const errorMessage = (e: unknown) => {
  const message = (e as { message?: unknown })?.message;
  return typeof message === 'string' ? message : '';
};
const errorStatus = (e: unknown) => (e as { status?: unknown })?.status;
const isAbort = (e: unknown) => (e as { name?: unknown })?.name === 'AbortError';

export class Development {
  readonly view = createStore<DevelopView>({
    state: 'idle',
    status: '',
    elapsed: 0,
    error: '',
    renderVideo: false,
    readProgress: 0,
    readStalled: false,
    prepared: null,
    hasTask: false,
    unrecorded: false,
  });

  private run = 0;
  private busy = false;
  private task: DevelopTask | null = null;
  private unrecorded: StatusAnswer | null = null;
  private fallback: FallbackPhoto | null = null;
  private facts: unknown = null;
  private readController: AbortController | null = null;
  private pollTimer: unknown = null;
  private pendingPoll: (() => void) | null = null;
  private clockTimer: unknown = null;
  private stopOnline: (() => void) | null = null;

  constructor(
    private readonly services: DevelopServices,
    private readonly hooks: DevelopHooks,
    private readonly clock: Clock = systemClock,
    private readonly network: Network = browserNetwork,
  ) {}

  setRenderVideo(renderVideo: boolean): void {
    this.view.update({ renderVideo });
  }

  async start(file: File): Promise<void> {
    if (this.busy) return;
    const inputs = this.hooks.inputs();
    const engineStarting = inputs.choice === 'local' && isStartingPhase(inputs.engine.phase);
    if (!engineStarting && inputs.taskAddress && !isLocalEngineAddress(inputs.taskAddress)) {
      this.services.warmUp(inputs.taskAddress);
    }
    if (!inputs.taskAddress && !engineStarting) return this.fail(TEXT.noService);
    if (!this.services.isAcceptablePhoto(file)) return this.fail(TEXT.refused);

    const run = ++this.run;
    let target = inputs.taskAddress;
    if (engineStarting) {
      this.setBusy(true);
      this.view.update({ error: '', status: TEXT.startingEngine, state: 'reading' });
      const engine = await this.waitForEngine(run);
      if (run !== this.run) return;
      target = isUsablePhase(engine.phase) && engine.url ? engine.url : this.hooks.inputs().serviceAddress;
      if (!target) return this.fail(TEXT.noService);
    }
    await this.develop(file, target, run);
  }

  /** Cancels a photo still being read; submitted photos cannot be cancelled. */
  cancel(): void {
    if (this.view.get().state !== 'reading') return;
    this.run++;
    this.readController?.abort();
    this.readController = null;
    this.clearTimers();
    this.setBusy(false);
    this.view.update({ readStalled: false, state: 'idle', status: '' });
  }

  /** "重新保存到作品库" for an unrecorded result, "继续查询原任务" with a current task, else "重新选择照片". */
  resumeOrRetry(): void {
    if (this.unrecorded) {
      const run = ++this.run;
      this.setBusy(true);
      void this.record(this.unrecorded, run);
      return;
    }
    if (!this.task) {
      this.view.update({ state: 'idle', error: '' });
      return;
    }
    const run = ++this.run;
    this.task = { ...this.task, started: this.clock.now() };
    this.setBusy(true);
    this.view.update({ state: 'processing', error: '' });
    this.pollTask(this.task, run);
  }

  dispose(): void {
    this.run++;
    this.clearTimers();
    this.readController?.abort();
    this.readController = null;
  }

  private async waitForEngine(run: number): Promise<EngineStatus> {
    const until = this.clock.now() + ENGINE_WAIT_MS;
    for (;;) {
      const engine = this.hooks.inputs().engine;
      if (!isStartingPhase(engine.phase) || this.clock.now() >= until || run !== this.run) return engine;
      await new Promise<void>((resolve) => this.clock.setTimeout(resolve, ENGINE_CHECK_MS));
    }
  }

  private async develop(file: File, target: string, run: number): Promise<void> {
    const onEngine = isLocalEngineAddress(target);
    this.clearTimers();
    this.task = null;
    this.fallback = null;
    this.unrecorded = null;
    this.setBusy(true);
    const origin = this.clock.now();
    this.view.update({
      error: '',
      elapsed: 0,
      prepared: null,
      readProgress: 0,
      readStalled: false,
      hasTask: false,
      status: TEXT.reading,
      state: 'reading',
    });
    this.startClock(origin);
    const renderVideo = this.view.get().renderVideo;
    let answer: { call_id: string };
    try {
      const photo = await this.readAndPrepare(file, run);
      if (!photo) return;
      this.view.update({ prepared: photo, status: onEngine ? TEXT.uploadingLocal : TEXT.uploading, state: 'uploading' });
      this.hooks.onUploadMoment(photo);
      this.fallback = onEngine ? { file: photo, renderVideo } : null;
      answer = await this.services.submitPhoto(photo, renderVideo, false, target, (p) => {
        if (run === this.run) this.view.update({ status: uploadText(p.sent, p.total, p.bytesPerSecond) });
      });
    } catch (e) {
      if (run !== this.run) return;
      this.readController = null;
      this.view.update({ readStalled: false });
      if (this.fallback && !isAbort(e)) {
        this.view.update({ state: 'processing' });
        return this.fallBackToCloud(FALLBACK_REASON.engineUnavailable, run);
      }
      if (isAbort(e)) {
        this.clearTimers();
        this.setBusy(false);
        this.view.update({ state: 'idle', status: '' });
        return;
      }
      return this.fail(errorMessage(e) || TEXT.uploadFailed);
    }
    if (run !== this.run) return;
    this.clearTimers();
    this.view.update({ state: 'processing', status: onEngine ? TEXT.acceptedLocal : TEXT.accepted });
    this.beginTask({ id: answer.call_id, base: target, started: origin }, run);
  }

  /** Reads the photo with progress, extracts its facts, shrinks it when too large. */
  private async readAndPrepare(file: File, run: number): Promise<File | null> {
    const controller = new AbortController();
    this.readController = controller;
    const blob = await this.services.readPhoto(
      file,
      (p) => {
        if (run !== this.run) return;
        this.view.update({
          readProgress: p.total > 0 ? Math.min(1, p.read / p.total) : 0,
          readStalled: p.stalled,
          status: readingText(p.read, p.total, p.stalled),
        });
      },
      controller.signal,
    );
    if (run !== this.run) return null;
    this.readController = null;
    this.view.update({ readStalled: false, readProgress: 1 });
    const facts = await this.services.readPhotoFacts(blob);
    if (run !== this.run) return null;
    this.facts = facts;
    if (blob.size <= SUBMIT_LIMIT) return new File([blob], file.name, { type: blob.type || file.type });
    this.view.update({ status: compressingText(blob.size) });
    const prepared = await this.services.preparePhoto(blob, file.name);
    return run === this.run ? prepared.file : null;
  }

  private beginTask(task: DevelopTask, run: number): void {
    this.task = task;
    this.view.update({ hasTask: true });
    this.pollTask(task, run);
  }

  private pollTask(task: DevelopTask, run: number): void {
    const poll: PollRun = {
      failures: 0,
      firstFailure: null,
      localLimit: this.fallback?.renderVideo ? LOCAL_VIDEO_LIMIT_MS : LOCAL_LIMIT_MS,
    };
    this.startClock(task.started);
    this.stopOnline?.();
    const stop = this.network.onOnline(() => {
      if (run !== this.run) {
        stop();
        return;
      }
      const next = this.pendingPoll;
      if (!next) return;
      this.clock.clearTimeout(this.pollTimer);
      this.schedulePoll(next, ONLINE_POLL_MS);
    });
    this.stopOnline = stop;
    this.schedulePoll(() => void this.pollOnce(task, run, poll), FIRST_POLL_MS);
  }

  private schedulePoll(poll: () => void, ms: number): void {
    this.pendingPoll = poll;
    this.pollTimer = this.clock.setTimeout(() => {
      this.pendingPoll = null;
      this.pollTimer = null;
      poll();
    }, ms);
  }

  private async pollOnce(task: DevelopTask, run: number, poll: PollRun): Promise<void> {
    if (run !== this.run) return;
    const age = this.clock.now() - task.started;
    if (age > TASK_LIMIT_MS) return this.fail(TEXT.tooLong);
    const canFallBack = isLocalEngineAddress(task.base) && this.fallback !== null;
    if (canFallBack && age > poll.localLimit) return this.fallBackToCloud(FALLBACK_REASON.tooSlow, run);

    let answer: StatusAnswer;
    try {
      answer = await this.services.fetchStatus(task.id, task.base);
    } catch (e) {
      if (run === this.run) this.pollFailed(e, task, run, poll, canFallBack);
      return;
    }
    if (run !== this.run) return;
    poll.failures = 0;
    poll.firstFailure = null;
    const again = () => this.schedulePoll(() => void this.pollOnce(task, run, poll), POLL_MS);
    const onEngine = isLocalEngineAddress(task.base);
    switch (answer.status) {
      case 'done':
        return this.finish(answer, task, run);
      case 'error':
        this.task = null;
        this.view.update({ hasTask: false });
        if (canFallBack) return this.fallBackToCloud(FALLBACK_REASON.taskFailed, run);
        return this.fail(answer.message || TEXT.developFailed);
      case 'queued':
        this.view.update({ status: onEngine ? TEXT.queuedLocal : TEXT.queued });
        return again();
      default:
        this.view.update({ status: answer.stage || TEXT.developing });
        return again();
    }
  }

  private pollFailed(e: unknown, task: DevelopTask, run: number, poll: PollRun, canFallBack: boolean): void {
    const now = this.clock.now();
    poll.failures += 1;
    poll.firstFailure ??= now;
    if (poll.failures >= 4 && canFallBack) return void this.fallBackToCloud(FALLBACK_REASON.noAnswer, run);
    const status = errorStatus(e);
    const refused = typeof status === 'number' && status < 500;
    const giveUp = refused ? poll.failures >= 4 : now - poll.firstFailure > RETRY_WINDOW_MS;
    if (giveUp) return this.fail(TEXT.unreachable);
    this.view.update({ status: this.network.isOffline() ? TEXT.offline : TEXT.reconnecting });
    const wait = Math.min(10_000, 3_000 + 1_000 * poll.failures);
    this.schedulePoll(() => void this.pollOnce(task, run, poll), wait);
  }

  private async fallBackToCloud(reason: string, run: number): Promise<void> {
    const kept = this.fallback;
    this.fallback = null;
    const address = this.hooks.inputs().serviceAddress;
    if (!kept || !address || isLocalEngineAddress(address)) return this.fail(reason);
    this.clearTimers();
    this.view.update({ status: fallbackText(reason) });
    let answer: { call_id: string };
    try {
      answer = await this.services.submitPhoto(kept.file, kept.renderVideo, false, address);
    } catch (e) {
      if (run === this.run) this.fail(errorMessage(e) || TEXT.resubmitFailed);
      return;
    }
    if (run !== this.run) return;
    this.beginTask({ id: answer.call_id, base: address, started: this.clock.now() }, run);
  }

  private finish(answer: StatusAnswer, task: DevelopTask, run: number): Promise<void> {
    this.clearTimers();
    this.task = null;
    this.fallback = null;
    this.view.update({ hasTask: false });
    return this.record({ ...answer, backend_url: task.base, photo: this.facts }, run);
  }

  /** Done only once the work is recorded; otherwise the result waits for a retry. */
  private async record(result: StatusAnswer, run: number): Promise<void> {
    this.unrecorded = result;
    this.view.update({ state: 'processing', status: TEXT.recording, error: '', unrecorded: false });
    try {
      await this.hooks.onDone(result);
    } catch {
      if (run === this.run) this.fail(TEXT.recordFailed);
      return;
    }
    if (run !== this.run) return;
    this.unrecorded = null;
    this.setBusy(false);
    this.view.update({ state: 'done' });
  }

  private fail(message: string): void {
    this.clearTimers();
    this.setBusy(false);
    this.view.update({
      error: message,
      state: 'error',
      readStalled: false,
      hasTask: this.task !== null,
      unrecorded: this.unrecorded !== null,
    });
  }

  private startClock(origin: number): void {
    if (this.clockTimer !== null) this.clock.clearInterval(this.clockTimer);
    const tick = () => this.view.update({ elapsed: Math.max(0, Math.floor((this.clock.now() - origin) / 1000)) });
    tick();
    this.clockTimer = this.clock.setInterval(tick, 1000);
  }

  private clearTimers(): void {
    if (this.pollTimer !== null) this.clock.clearTimeout(this.pollTimer);
    if (this.clockTimer !== null) this.clock.clearInterval(this.clockTimer);
    this.pollTimer = null;
    this.pendingPoll = null;
    this.clockTimer = null;
    this.stopOnline?.();
    this.stopOnline = null;
  }

  private setBusy(busy: boolean): void {
    if (busy === this.busy) return;
    this.busy = busy;
    this.hooks.onBusyChange(busy);
  }
}
