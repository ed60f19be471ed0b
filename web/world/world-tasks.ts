// World tasks, one per work: started, polled until the world is ready, kept in
// local storage so a generation outlives the page. The network, the clock and
// storage are passed in; the page wires the real ones (world-store.ts).
import { DEMO_SECONDS, isWorldModel } from './world-models';
import { normaliseWorld, worldHasFiles, type WorldRecord } from './world-record';

export type WorldTaskStatus = 'pending' | 'done' | 'failed';

export interface WorldTask {
  jobId: string;
  base: string;
  operationId: string;
  requestId?: string;
  model: string;
  prompt?: string;
  started: number;
  status: WorldTaskStatus;
  demo?: boolean;
  error?: string;
  checkedAt?: number;
  unreachableSince?: number;
  /** How long the service expects this generation to take, from its real durations. */
  expectedSeconds?: number;
  world?: WorldRecord;
}

export interface WorkRef {
  job_id: string;
  backend_url?: string;
}

export interface StartOptions {
  model: string;
  prompt?: string;
  demo: boolean;
  image?: string;
}

type Loose = Record<string, unknown>;

export interface WorldNetwork {
  generate(base: string, body: { job_id: string; model: string; text_prompt?: string; image: string; request_id: string }): Promise<Loose>;
  lookup(base: string, requestId: string, jobId: string): Promise<Loose>;
  operation(base: string, operationId: string, jobId: string): Promise<Loose>;
  world(base: string, worldId: string, jobId: string, refreshOnly: boolean): Promise<Loose>;
}

export interface WorldTaskServices {
  network: WorldNetwork;
  storage(): Pick<Storage, 'getItem' | 'setItem'> | undefined;
  now(): number;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
  hidden(): boolean;
  address(): string;
  requestId(): string;
  prefetch(world: WorldRecord): void;
}

export const TASKS_KEY = 'nelva-world-v1';
export const MAX_TASKS = 40;
const FIRST_PASS_MS = 600;
const DEMO_PASS_MS = 1000;
const HIDDEN_PASS_MS = 15_000;
const PASS_MS = 4000;
const LOST_SUBMISSION_MS = 300_000;
const STRIKES = 3;

export const NO_OPERATION_ID = '后端没有返回生成任务编号。';
export const LOST_SUBMISSION = '提交没有送达，请重新生成。';
export const TOKEN_EXPIRED = '这件作品的访问凭证已失效，无法继续查询。';
export const OPERATION_GONE = '服务里找不到这次生成，请重新生成。';
export const GENERATION_FAILED = '生成失败';
export const NO_FILES = '世界已生成，但没有拿到三维文件。';

const GATEWAY_STATUSES = new Set([502, 503, 504]);

/** Links are renewed this long before they expire (at most a tenth of their life), so none runs out during a visit's loads. */
export const LINK_RENEW_MARGIN_MS = 10 * 60_000;

/** When a finished generated world's links should be renewed; undefined when they do not expire. */
export function linksRefreshDue(task: WorldTask): number | undefined {
  return task.status === 'done' && !task.demo ? task.world?.renewLinksAt : undefined;
}

/** The world with the time its links are to be renewed, counted from `now`, when they receive it. */
function withRenewal(world: WorldRecord, now: number): WorldRecord {
  const expires = world.linksExpireAt;
  if (expires === undefined) return world;
  return { ...world, renewLinksAt: expires - Math.min(LINK_RENEW_MARGIN_MS, Math.max(0, expires - now) / 10) };
}

/** A failure of ours carrying an HTTP status, as the service client throws them. */
export class WorldStartError extends Error {
  constructor(
    message: string,
    readonly status?: number,
  ) {
    super(message);
  }
}

const statusOf = (error: unknown): number | undefined => {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === 'number' ? status : undefined;
};

const text = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);
const positive = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : undefined);
const object = (v: unknown): Loose | undefined => (v && typeof v === 'object' ? (v as Loose) : undefined);

function readTask(raw: unknown): WorldTask | null {
  const t = object(raw);
  if (!t || typeof t.jobId !== 'string' || typeof t.started !== 'number') return null;
  if (t.status !== 'pending' && t.status !== 'done' && t.status !== 'failed') return null;
  if (typeof t.base !== 'string' || typeof t.operationId !== 'string' || typeof t.model !== 'string') return null;
  return t as unknown as WorldTask;
}

/** The newest `MAX_TASKS` tasks by start time. */
export function keepNewest(tasks: Record<string, WorldTask>): Record<string, WorldTask> {
  const kept = Object.values(tasks)
    .sort((a, b) => b.started - a.started)
    .slice(0, MAX_TASKS);
  return Object.fromEntries(kept.map((task) => [task.jobId, task]));
}

/** The error text an operation answer carries, if it failed. */
export function operationError(answer: Loose): string | undefined {
  const error = answer.error;
  if (error !== undefined && error !== null && error !== false) {
    return text(error) ?? text(object(error)?.message) ?? GENERATION_FAILED;
  }
  return operationStatus(answer) === 'FAILED' ? GENERATION_FAILED : undefined;
}

export function operationStatus(answer: Loose): string {
  const status = text(answer.status) ?? text(object(object(answer.metadata)?.progress)?.status);
  return status ? status.toUpperCase() : '';
}

export class WorldTasks {
  private tasks: Record<string, WorldTask> | null = null;
  private readonly listeners = new Set<() => void>();
  private readonly inFlight = new Set<string>();
  private readonly polling = new Set<string>();
  private readonly strikes = new Map<string, number>();
  private timer: unknown = null;

  constructor(private readonly s: WorldTaskServices) {}

  all(): Record<string, WorldTask> {
    if (!this.tasks) {
      this.tasks = {};
      try {
        const parsed = JSON.parse(this.s.storage()?.getItem(TASKS_KEY) ?? '{}');
        for (const raw of Object.values(object(parsed) ?? {})) {
          const task = readTask(raw);
          if (task) this.tasks[task.jobId] = task;
        }
      } catch {
        // unreadable storage starts empty
      }
    }
    return this.tasks;
  }

  get(jobId: string): WorldTask | null {
    return this.all()[jobId] ?? null;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    this.startPoller();
    return () => this.listeners.delete(listener);
  }

  discard(jobId: string): void {
    if (!this.get(jobId)) return;
    const { [jobId]: _gone, ...rest } = this.all();
    this.save(rest);
  }

  async start(work: WorkRef, options: StartOptions): Promise<WorldTask> {
    const base = work.backend_url || this.s.address();
    const prompt = options.prompt?.trim() || undefined;
    const now = this.s.now();
    const common = { jobId: work.job_id, base, model: options.model, prompt, started: now, status: 'pending' as const };
    if (options.demo) {
      const task: WorldTask = { ...common, operationId: `demo-${now}`, demo: true };
      this.put(task);
      return task;
    }
    const requestId = this.s.requestId();
    this.put({ ...common, operationId: '', requestId });
    this.inFlight.add(requestId);
    try {
      const answer = await this.s.network.generate(base, {
        job_id: work.job_id,
        model: options.model,
        ...(prompt ? { text_prompt: prompt } : {}),
        image: options.image ?? 'original.jpg',
        request_id: requestId,
      });
      const operationId = text(answer.operation_id) ?? text(answer.id);
      if (!operationId) {
        this.dropIfCarrying(work.job_id, requestId);
        throw new WorldStartError(NO_OPERATION_ID, 502);
      }
      this.attach(work.job_id, requestId, operationId);
      return this.get(work.job_id) ?? { ...common, operationId, requestId };
    } catch (error) {
      if (error instanceof WorldStartError) throw error;
      const status = statusOf(error);
      // Without a status, or behind a gateway that failed, the submission may
      // have arrived: the poller finds it through the request id.
      if (status === undefined || GATEWAY_STATUSES.has(status)) return this.get(work.job_id) ?? { ...common, operationId: '', requestId };
      this.dropIfCarrying(work.job_id, requestId);
      throw error;
    } finally {
      this.inFlight.delete(requestId);
    }
  }

  /** The task with links that still work for a while: refreshed when they are about to expire. */
  async withFreshLinks(task: WorldTask): Promise<WorldTask> {
    const due = linksRefreshDue(task);
    return due !== undefined && this.s.now() >= due ? this.refresh(task) : task;
  }

  /** Fetches the world again for fresh links; the task unchanged when that fails. */
  async refresh(task: WorldTask): Promise<WorldTask> {
    if (task.demo || !task.world) return task;
    try {
      const answer = await this.s.network.world(task.base, task.world.id, task.jobId, true);
      const world = normaliseWorld(object(answer.world) ?? answer, task.model, task.base);
      if (!worldHasFiles(world)) return task;
      const next = { ...task, world: withRenewal(world!, this.s.now()) };
      if (this.get(task.jobId)?.started === task.started) this.put(next);
      return next;
    } catch {
      return task;
    }
  }

  // ---- poller ----

  private startPoller(): void {
    if (this.timer !== null) return;
    if (!Object.values(this.all()).some((t) => t.status === 'pending')) return;
    this.timer = this.s.setTimer(() => this.pass(), FIRST_PASS_MS);
  }

  private pass(): void {
    this.timer = null;
    const pending = Object.values(this.all()).filter((t) => t.status === 'pending');
    if (pending.length === 0) return;
    for (const task of pending) {
      if (this.polling.has(task.jobId)) continue;
      this.polling.add(task.jobId);
      this.poll(task)
        .catch(() => undefined)
        .finally(() => this.polling.delete(task.jobId));
    }
    const next = pending.some((t) => t.demo) ? DEMO_PASS_MS : this.s.hidden() ? HIDDEN_PASS_MS : PASS_MS;
    this.timer = this.s.setTimer(() => this.pass(), next);
  }

  /** One look at one pending task. */
  async poll(task: WorldTask): Promise<void> {
    const now = this.s.now();
    if (task.demo) {
      if (now - task.started < DEMO_SECONDS * 1000) return;
      const world: WorldRecord = { id: task.operationId, model: task.model, splats: {}, demo: true, ...(task.prompt ? { caption: task.prompt } : {}) };
      this.update(task, { status: 'done', world });
      return;
    }
    let operationId = task.operationId;
    if (!operationId) {
      if (!task.requestId || this.inFlight.has(task.requestId)) return;
      try {
        const found = text((await this.s.network.lookup(task.base, task.requestId, task.jobId)).operation_id);
        if (!found) return;
        this.attach(task.jobId, task.requestId, found);
        operationId = found;
      } catch (error) {
        if (statusOf(error) === 404 && now - task.started > LOST_SUBMISSION_MS) this.update(task, { status: 'failed', error: LOST_SUBMISSION });
        return;
      }
    }
    await this.pollOperation(task, operationId);
  }

  private async pollOperation(task: WorldTask, operationId: string): Promise<void> {
    let answer: Loose;
    try {
      answer = await this.s.network.operation(task.base, operationId, task.jobId);
    } catch (error) {
      const status = statusOf(error);
      if (status === 403 || status === 404) {
        const strikes = (this.strikes.get(task.jobId) ?? 0) + 1;
        this.strikes.set(task.jobId, strikes);
        if (strikes >= STRIKES) {
          this.strikes.delete(task.jobId);
          this.update(task, { status: 'failed', error: status === 403 ? TOKEN_EXPIRED : OPERATION_GONE });
        }
      } else if (this.current(task)?.unreachableSince === undefined) {
        this.update(task, { unreachableSince: this.s.now() });
      }
      return;
    }
    this.strikes.delete(task.jobId);
    const error = operationError(answer);
    if (error) return this.update(task, { status: 'failed', error });
    if (answer.done !== true && operationStatus(answer) !== 'SUCCEEDED') {
      const expected = positive(object(answer.metadata)?.expected_seconds);
      return this.update(task, { checkedAt: this.s.now(), unreachableSince: undefined, ...(expected ? { expectedSeconds: expected } : {}) });
    }
    let world = normaliseWorld(answer.world ?? answer.response, task.model, task.base);
    const worldId = world?.id ?? text(object(answer.metadata)?.world_id);
    if (!worldHasFiles(world) && worldId) {
      const fetched = await this.s.network.world(task.base, worldId, task.jobId, false);
      world = normaliseWorld(object(fetched.world) ?? fetched, task.model, task.base);
    }
    if (!worldHasFiles(world)) return this.update(task, { status: 'failed', error: NO_FILES });
    this.update(task, { status: 'done', world: withRenewal(world!, this.s.now()), checkedAt: this.s.now(), unreachableSince: undefined });
    this.s.prefetch(world!);
  }

  // ---- storage ----

  /** The stored task if it is still the same generation as `task`. */
  private current(task: WorldTask): WorldTask | null {
    const stored = this.get(task.jobId);
    return stored && stored.started === task.started && stored.requestId === task.requestId ? stored : null;
  }

  private update(task: WorldTask, patch: Partial<WorldTask>): void {
    const stored = this.current(task);
    if (!stored || stored.status !== 'pending') return;
    const next = { ...stored, ...patch };
    for (const key of Object.keys(patch) as (keyof WorldTask)[]) if (patch[key] === undefined) delete next[key];
    this.put(next);
  }

  private attach(jobId: string, requestId: string, operationId: string): void {
    const stored = this.get(jobId);
    if (stored && stored.requestId === requestId && !stored.operationId) this.put({ ...stored, operationId });
  }

  private dropIfCarrying(jobId: string, requestId: string): void {
    if (this.get(jobId)?.requestId === requestId) this.discard(jobId);
  }

  private put(task: WorldTask): void {
    this.save({ ...this.all(), [task.jobId]: task });
  }

  private save(tasks: Record<string, WorldTask>): void {
    this.tasks = keepNewest(tasks);
    try {
      this.s.storage()?.setItem(TASKS_KEY, JSON.stringify(this.tasks));
    } catch {
      // storage full or refused: the tasks live on for this page
    }
    for (const listener of [...this.listeners]) listener();
    this.startPoller();
  }
}

export function readWorldModel(storage: Pick<Storage, 'getItem'> | undefined, key: string, fallback: string): string {
  try {
    const value = storage?.getItem(key);
    return isWorldModel(value) ? value : fallback;
  } catch {
    return fallback;
  }
}
