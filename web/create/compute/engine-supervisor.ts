// Supervises the local engine through the desktop host: starts it, watches
// its health, starts it again after a long silence, and installs it in the
// background when it is missing. One loop per page with a single timer.
import type { Clock } from '../clock';
import { engineStatus, type EngineStatus, type InstallRecord } from './engine-status';
import { readKey, removeKey, writeKey } from './storage';

export const INSTALL_PAUSED_KEY = 'nelva-engine-install-paused';

export interface EngineHealth {
  phase: string;
  device?: string;
  message?: string;
}

export interface InstallAnswer {
  running: boolean;
  status: InstallRecord | null;
}

export interface EngineHost {
  startLocalEngine(): Promise<{ url: string }>;
  localEngineInstall(action: 'status' | 'start' | 'cancel'): Promise<InstallAnswer>;
  checkLocalEngine(url: string): Promise<EngineHealth | null>;
}

const WATCH_STARTING_MS = 1_500;
const WATCH_READY_MS = 15_000;
const SILENCE_LIMIT_MS = 45_000;
const FOLLOW_MS = 1_000;
const AFTER_INSTALL_MS = 300;
const INSTALL_INTERRUPTED = '安装中断，请重试。';
const STILL_MISSING = '安装已结束，但仍没有找到本机引擎：';

const textOf = (e: unknown) => {
  const message = (e as { message?: unknown })?.message;
  return typeof message === 'string' ? message : String(e);
};

export class EngineSupervisor {
  private url = '';
  private firstMiss: number | null = null;
  private timer: unknown = null;
  private following = false;
  /** Raised whenever following stops, so a late installer answer is dropped. */
  private followRun = 0;
  private stopped = false;
  /** One installation per start: after it, a still missing engine shows the error card. */
  private installTried = false;

  constructor(
    private readonly host: EngineHost,
    private readonly publish: (status: EngineStatus) => void,
    private readonly clock: Clock,
  ) {}

  start(): void {
    void this.watch();
  }

  stop(): void {
    this.stopped = true;
    this.stopFollowing();
    this.clearTimer();
  }

  /** "暂停": remember the choice, stop the installer, show the paused card. */
  async pause(): Promise<void> {
    writeKey(INSTALL_PAUSED_KEY, '1');
    this.stopFollowing();
    this.clearTimer();
    try {
      await this.host.localEngineInstall('cancel');
    } catch {
      // the status below tells what is left
    }
    let record: InstallRecord | null = null;
    try {
      record = (await this.host.localEngineInstall('status')).status;
    } catch {
      // no record to show
    }
    this.set(engineStatus('install-paused', { install: record }));
  }

  /** "继续安装", "一键安装" and "重试". */
  resume(): Promise<void> {
    return this.startInstall();
  }

  private set(status: EngineStatus): void {
    if (this.stopped) return;
    this.publish(status);
  }

  private schedule(fn: () => void, ms: number): void {
    this.clearTimer();
    this.timer = this.clock.setTimeout(() => {
      this.timer = null;
      fn();
    }, ms);
  }

  private clearTimer(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  /** Starts the engine; false when it could not be started (the phase says why). */
  private async startEngine(): Promise<boolean> {
    try {
      this.url = (await this.host.startLocalEngine()).url;
      return true;
    } catch (e) {
      const text = textOf(e);
      if (text.startsWith('NO_GPU')) this.set(engineStatus('off'));
      else if (text.includes('没有找到')) await this.engineMissing(text);
      else this.set(engineStatus('error', { message: text }));
      return false;
    }
  }

  private async engineMissing(reason: string): Promise<void> {
    let answer: InstallAnswer;
    try {
      answer = await this.host.localEngineInstall('status');
    } catch (e) {
      this.set(engineStatus('install-error', { message: textOf(e) }));
      return;
    }
    if (answer.running) return this.follow(answer);
    if (readKey(INSTALL_PAUSED_KEY)) {
      this.set(engineStatus('install-paused', { install: answer.status }));
      return;
    }
    if (this.installTried) {
      this.set(engineStatus('install-error', { message: STILL_MISSING + reason, install: answer.status }));
      return;
    }
    await this.startInstall();
  }

  private async watch(): Promise<void> {
    if (this.following || this.stopped) return;
    if (!this.url && !(await this.startEngine())) return;
    const health = await this.host.checkLocalEngine(this.url);
    if (this.following || this.stopped) return;
    if (!health) return this.engineSilent();
    this.firstMiss = null;
    const fields = { url: this.url, device: health.device ?? '', message: health.message ?? '' };
    if (health.phase === 'error') {
      this.set(fields.message.startsWith('NO_GPU') ? engineStatus('off') : engineStatus('error', fields));
      return;
    }
    const ready = health.phase === 'ready';
    this.set(engineStatus(ready ? 'ready' : 'loading', fields));
    this.schedule(() => void this.watch(), ready ? WATCH_READY_MS : WATCH_STARTING_MS);
  }

  private async engineSilent(): Promise<void> {
    const now = this.clock.now();
    this.firstMiss ??= now;
    if (now - this.firstMiss > SILENCE_LIMIT_MS) {
      this.url = '';
      this.firstMiss = null;
      if (!(await this.startEngine())) return;
    }
    this.set(engineStatus('starting', { url: this.url }));
    this.schedule(() => void this.watch(), WATCH_STARTING_MS);
  }

  private async startInstall(): Promise<void> {
    if (this.following) return;
    this.installTried = true;
    removeKey(INSTALL_PAUSED_KEY);
    let answer: InstallAnswer;
    try {
      answer = await this.host.localEngineInstall('start');
    } catch (e) {
      this.set(engineStatus('install-error', { message: textOf(e) }));
      return;
    }
    this.set(engineStatus('installing', { install: answer?.status ?? null }));
    this.follow(null);
  }

  /** Follows the installer, one status request at a time. */
  private follow(first: InstallAnswer | null): void {
    this.following = true;
    this.installTried = true;
    const run = ++this.followRun;
    const poll = async () => {
      let answer: InstallAnswer;
      try {
        answer = await this.host.localEngineInstall('status');
      } catch (e) {
        if (run !== this.followRun) return;
        this.stopFollowing();
        this.set(engineStatus('install-error', { message: textOf(e) }));
        return;
      }
      if (run === this.followRun) this.installStep(answer, poll);
    };
    if (first) this.installStep(first, poll);
    else this.schedule(() => void poll(), FOLLOW_MS);
  }

  private installStep(answer: InstallAnswer, poll: () => void): void {
    const record = answer.status;
    if (record?.state === 'done') {
      this.stopFollowing();
      this.url = '';
      this.set(engineStatus('starting'));
      this.schedule(() => void this.watch(), AFTER_INSTALL_MS);
      return;
    }
    // An installer that is gone without a final record was interrupted.
    const vanished = !answer.running && record?.state !== 'error';
    if (record?.state === 'error' || vanished) {
      this.stopFollowing();
      const text = record?.error || INSTALL_INTERRUPTED;
      this.set(text.includes('显存') ? engineStatus('off') : engineStatus('install-error', { message: text, install: record }));
      return;
    }
    this.set(engineStatus('installing', { install: record }));
    this.schedule(poll, FOLLOW_MS);
  }

  private stopFollowing(): void {
    this.following = false;
    this.followRun++;
  }
}
