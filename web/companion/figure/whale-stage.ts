// ziv's behaviour on top of the model: moods, touches, the greeting, the
// talking mouth, the walking lean, prop poses with their blending, idle life
// and a ticker held to a frame-rate cap.
import { ACCESSORY_IDS, type Figure } from './figure-file';
import { WhaleModel } from './whale-model';
import { drawWhale } from './whale-draw';

export type Mood = 'happy' | 'excited' | 'think' | 'worry' | 'sad' | 'surprise' | 'shy' | 'angry' | 'neutral';

export const MOOD_EXPRESSIONS: Record<Mood, string | null> = {
  happy: 'playful',
  excited: 'star_eyes',
  think: 'question',
  worry: 'sweat',
  sad: 'sad',
  surprise: 'exclaim',
  shy: 'blush',
  angry: 'angry',
  neutral: null,
};

const IDLE_EXPRESSIONS = ['playful', 'star_eyes', 'blush', 'question', 'tongue', 'heartbeat', 'love_eyes', 'exclaim', 'drool', 'dizzy', 'excited'];
const POSES: Array<Record<string, number>> = [
  { point: 1 }, { point: -1, danbaofan: 1 }, { baleite: 1 }, { fangzhuoshang: 1 }, { jingyu: 1 }, { bi: 1 }, { pi: 1 },
  { phone7: 1 }, { maoshou: 1 }, { mozhua: 1 }, { pointZ: 1 }, { ji: 1 }, { love: 1 }, {},
];
const ACCESSORIES: Array<Record<string, number>> = ACCESSORY_IDS.map((id) => ({ [id]: id === 'ParamCheek38' ? 3 : id === 'ParamCheek26' ? 360 : 1 }));
const MOTION_SECONDS: Record<string, number[]> = { Action: [5, 5, 0.5, 1, 3.3, 1.3], Touch: [3.3, 5, 4.8], FirstImpression: [4.8] };
const GROUP_SIZE: Record<string, number> = { Action: 6, Touch: 3, FirstImpression: 1 };
/** Motions that move these props themselves. */
const OWNED_PROPS = ['point', 'danbaofan', 'ji'];
const MOOD_HOLD_MS = 7000;

export function isMood(value: unknown): value is Mood {
  return typeof value === 'string' && value in MOOD_EXPRESSIONS;
}

export interface StageClock {
  now(): number;
  random(): number;
  setTimeout(run: () => void, ms: number): number;
  clearTimeout(id: number): void;
}

const browserClock: StageClock = {
  now: () => performance.now(),
  random: Math.random,
  setTimeout: (run, ms) => window.setTimeout(run, ms),
  clearTimeout: (id) => window.clearTimeout(id),
};

/** The figure's behaviour, without any drawing surface: tested on its own. */
export class WhaleBehaviour {
  readonly model: WhaleModel;
  reducedMotion = false;
  paused = false;
  private moodUntil = 0;
  private speaking = false;
  private phase = 0;
  private direction = 0;
  private lean = 0;
  private pose = new Map<string, { target: number; weight: number; active: boolean }>();
  private ownedUntil = 0;
  private timers = new Map<string, number>();

  constructor(figure: Figure, private readonly clock: StageClock = browserClock) {
    this.model = new WhaleModel(figure, clock.random);
    this.model.beforeUpdate((dt) => this.beforeUpdate(dt));
  }

  setMood(mood: Mood): void {
    const expression = MOOD_EXPRESSIONS[mood];
    try {
      this.model.setExpression(expression);
    } catch {
      // a figure without the expression keeps its face
    }
    this.moodUntil = expression ? this.clock.now() + MOOD_HOLD_MS : 0;
    this.arm('moodReset', MOOD_HOLD_MS, () => this.resetExpression());
    if (!this.reducedMotion && (mood === 'excited' || mood === 'happy')) this.playRandom('Action', 2);
  }

  touch(): void {
    if (!this.reducedMotion) this.playRandom('Touch', 3);
  }

  greet(): void {
    if (!this.reducedMotion) this.play('FirstImpression', 0, 3);
  }

  speak(on: boolean): void {
    this.speaking = on;
  }

  walk(direction: -1 | 0 | 1): void {
    this.direction = direction;
  }

  isSpeaking(): boolean {
    return this.speaking;
  }

  /** Starts idle life; the first prop pose comes 2.5 s after load. */
  start(): void {
    this.arm('firstPose', 2500, () => this.idle(() => this.newPose()));
    this.armIdle('pose', 9000, 16000, () => this.newPose());
    this.armIdle('motion', 4000, 8000, () => this.playRandom(this.clock.random() < 0.75 ? 'Action' : 'Touch', 2));
    this.armIdle('expression', 6000, 12000, () => this.idleExpression());
  }

  stop(): void {
    for (const id of this.timers.values()) this.clock.clearTimeout(id);
    this.timers.clear();
  }

  update(dt: number): void {
    this.model.update(dt);
  }

  /** The pose pairs currently blended in, with their weights (for tests). */
  poseWeights(): Record<string, number> {
    return Object.fromEntries([...this.pose].map(([id, pair]) => [id, pair.weight]));
  }

  private play(group: string, index: number, priority: number): void {
    if (this.model.playMotion(group, index, priority) && ((group === 'Action' && index === 0) || (group === 'Touch' && index === 1))) {
      this.ownedUntil = this.clock.now() + ((MOTION_SECONDS[group]?.[index] ?? 5) * 1000 + 300);
    }
  }

  private playRandom(group: string, priority: number): void {
    this.play(group, Math.floor(this.clock.random() * (GROUP_SIZE[group] ?? 1)), priority);
  }

  private resetExpression(): void {
    this.moodUntil = 0;
    try {
      this.model.setExpression(null);
    } catch {
      // nothing to reset
    }
  }

  private arm(name: string, ms: number, run: () => void): void {
    const old = this.timers.get(name);
    if (old !== undefined) this.clock.clearTimeout(old);
    this.timers.set(name, this.clock.setTimeout(() => {
      this.timers.delete(name);
      run();
    }, ms));
  }

  private armIdle(name: string, low: number, high: number, run: () => void): void {
    this.arm(name, low + (high - low) * this.clock.random(), () => {
      this.idle(run);
      this.armIdle(name, low, high, run);
    });
  }

  private idle(run: () => void): void {
    if (!this.paused && !this.reducedMotion) run();
  }

  private newPose(): void {
    const next = { ...POSES[Math.floor(this.clock.random() * POSES.length)] };
    if (this.clock.random() < 0.6) Object.assign(next, ACCESSORIES[Math.floor(this.clock.random() * ACCESSORIES.length)]);
    for (const pair of this.pose.values()) pair.active = false;
    for (const [id, target] of Object.entries(next)) {
      const pair = this.pose.get(id);
      this.pose.set(id, { target, weight: pair?.weight ?? 0, active: true });
    }
  }

  private idleExpression(): void {
    const now = this.clock.now();
    if (now < this.moodUntil || this.speaking) return;
    const name = IDLE_EXPRESSIONS[Math.floor(this.clock.random() * IDLE_EXPRESSIONS.length)];
    try {
      this.model.setExpression(name);
    } catch {
      return;
    }
    const hold = 1800 + 1400 * this.clock.random();
    this.arm('idleExpressionReset', hold, () => {
      if (this.clock.now() >= this.moodUntil) this.resetExpression();
    });
  }

  private beforeUpdate(dt: number): void {
    const v = this.model.values;
    const s = Math.min(0.1, dt) / 0.45;
    if (this.speaking) {
      this.phase += 0.35;
      v.ParamMouthOpenY = 0.25 + 0.65 * Math.abs(Math.sin(this.phase));
    }
    const direction = this.reducedMotion ? 0 : this.direction;
    const step = Math.min(1, 2.25 * s);
    this.lean += Math.max(-step, Math.min(step, direction - this.lean));
    if (Math.abs(this.lean) > 0.005) {
      v.ParamAngleX += this.lean * 22;
      v.ParamBodyAngleX += this.lean * 9;
      v.ParamEyeBallX += this.lean * 0.7;
      v.ParamBodyY += Math.abs(Math.sin(this.clock.now() / 140)) * 5 * Math.abs(this.lean);
    }
    const owned = this.clock.now() < this.ownedUntil;
    for (const [id, pair] of this.pose) {
      pair.weight = pair.active ? Math.min(1, pair.weight + s) : pair.weight - s;
      if (pair.weight <= 0) {
        this.pose.delete(id);
        continue;
      }
      if (owned && OWNED_PROPS.includes(id)) continue;
      v[id] += (pair.target - v[id]) * pair.weight;
    }
  }
}

export interface StageSurface {
  canvas: HTMLCanvasElement;
  width: number;
  height: number;
}

/** Runs the behaviour on a canvas at no more than `maxFps` frames a second. */
export class WhaleTicker {
  maxFps = 60;
  frames = 0;
  private frame = 0;
  private last = 0;
  private lastDrawn = 0;
  private readonly ctx: CanvasRenderingContext2D;
  private pixelRatio = 1;

  constructor(private readonly behaviour: WhaleBehaviour, private surface: StageSurface) {
    const ctx = surface.canvas.getContext('2d');
    if (!ctx) throw new Error('no 2D canvas');
    this.ctx = ctx;
    this.resize(surface.width, surface.height);
  }

  resize(width: number, height: number): void {
    this.pixelRatio = Math.min(window.devicePixelRatio || 1, 2);
    this.surface = { ...this.surface, width, height };
    const { canvas } = this.surface;
    canvas.width = Math.round(width * this.pixelRatio);
    canvas.height = Math.round(height * this.pixelRatio);
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
  }

  get pixelWidth(): number {
    return this.surface.canvas.width;
  }

  get pixelHeight(): number {
    return this.surface.canvas.height;
  }

  start(): void {
    if (this.frame) return;
    this.last = performance.now();
    this.frame = requestAnimationFrame(this.tick);
  }

  stop(): void {
    cancelAnimationFrame(this.frame);
    this.frame = 0;
  }

  /** Advances and draws one frame of `dt` seconds. */
  step(dt: number): void {
    this.behaviour.update(dt);
    drawWhale(this.ctx, this.behaviour.model.figure, this.behaviour.model.values, this.surface.width, this.surface.height, this.pixelRatio);
    this.frames += 1;
  }

  private tick = (now: number) => {
    this.frame = requestAnimationFrame(this.tick);
    // a small allowance keeps a 60 Hz display from dropping to 30 at a 60 cap
    if (now - this.lastDrawn < 1000 / this.maxFps - 2) return;
    this.lastDrawn = now;
    const dt = Math.min(0.1, (now - this.last) / 1000);
    this.last = now;
    this.step(dt);
  };
}
