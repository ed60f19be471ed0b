// The world generator's size choices, the generation stages and the
// estimated progress of a pending generation.

export interface WorldModel {
  value: string;
  label: string;
  sub: string;
  seconds: number;
  title: string;
}

/**
 * What our service's built-in world generator offers: the same world at three
 * sizes, with the time a generation takes on the reference machine; a running
 * generation is estimated from the service's own recent durations instead.
 */
export const WORLD_MODELS: readonly WorldModel[] = [
  { value: 'marble-1.0-draft', label: '速写', sub: '约 20 秒', seconds: 20, title: '速写：最快，适合先看看效果' },
  { value: 'marble-1.1', label: '标准', sub: '约 30 秒', seconds: 30, title: '标准：完整画质' },
  { value: 'marble-1.1-plus', label: '广阔', sub: '约 40 秒', seconds: 40, title: '广阔：更大的户外或室内空间，生成更久' },
];

export const DEFAULT_WORLD_MODEL = 'marble-1.1';
export const DEMO_SECONDS = 16;

export interface WorldStage {
  until: number;
  label: string;
  note: string;
}

export const WORLD_STAGES: readonly WorldStage[] = [
  { until: 0.12, label: '读懂这张照片', note: '读取照片和它的视角' },
  { until: 0.4, label: '补全镜头外的四周', note: '把照片的边缘延展成 360° 全景' },
  { until: 0.8, label: '生长成三维世界', note: '作品的三维场景放进世界，地面和四周铺上高斯点' },
  { until: 1, label: '铺好地面与墙', note: '按照片的深度搭出碰撞网格，走路会被画中的东西挡住' },
];

export function isWorldModel(value: unknown): value is string {
  return WORLD_MODELS.some((m) => m.value === value);
}

export function worldModelOf(value: string): WorldModel | undefined {
  return WORLD_MODELS.find((m) => m.value === value);
}

interface Timed {
  status: string;
  started: number;
  model: string;
  demo?: boolean;
  /** The service's own estimate, when it gave one. */
  expectedSeconds?: number;
}

export function expectedWorldSeconds(task: Pick<Timed, 'model' | 'demo' | 'expectedSeconds'>): number {
  if (task.demo) return DEMO_SECONDS;
  return task.expectedSeconds ?? worldModelOf(task.model)?.seconds ?? 300;
}

/** Linear to 0.9 over the expected time, then creeping towards 0.97 without reaching it. */
export function estimateWorldProgress(task: Timed, now: number): number {
  if (task.status === 'done') return 1;
  const elapsed = Math.max(0, now - task.started) / 1000;
  const r = elapsed / expectedWorldSeconds(task);
  return r < 1 ? 0.9 * r : 0.9 + 0.07 * (1 - Math.exp(-1.6 * (r - 1)));
}

export function worldStageIndex(progress: number): number {
  const index = WORLD_STAGES.findIndex((stage) => stage.until > progress);
  return index < 0 ? 0 : index;
}

/** Minutes ":" two-digit seconds. */
export function formatWorldTime(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}
