// A world as the page keeps it, read from whatever shape the service
// answers with. Links and images from an answer are kept only when they are
// http(s) URLs, so an answer can never smuggle in a script or data URL.
import { isWorldModel } from './world-models';

export const WORLD_LEVELS = ['100k', '500k', 'full_res'] as const;
export type WorldLevel = (typeof WORLD_LEVELS)[number];

export interface WorldRecord {
  id: string;
  model: string;
  caption?: string;
  thumbnail?: string;
  pano?: string;
  marbleUrl?: string;
  splats: Partial<Record<WorldLevel, string>>;
  collider?: string;
  metricScale?: number;
  groundOffset?: number;
  /** Where the world's files are served (the links' common base), as the service says. */
  fileHost?: string;
  /** When the file links stop working, milliseconds. */
  linksExpireAt?: number;
  /** When the page renews them, a little before they expire (set when the record is received). */
  renewLinksAt?: number;
  demo?: boolean;
}

type Loose = Record<string, unknown>;

const object = (v: unknown): Loose | undefined => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Loose) : undefined);
const path = (root: unknown, ...keys: string[]): unknown => keys.reduce<unknown>((at, key) => object(at)?.[key], root);
const text = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);
const number = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const seconds = (v: unknown): number | undefined => (number(v) === undefined ? undefined : (v as number) * 1000);
const first = <T>(...values: (T | undefined)[]): T | undefined => values.find((v) => v !== undefined);

/** The URL as an absolute http(s) address (relative ones against `base`), else undefined. */
export function httpUrl(value: unknown, base?: string): string | undefined {
  if (typeof value !== 'string' || value.trim() === '') return undefined;
  try {
    const url = base ? new URL(value, base) : new URL(value);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : undefined;
  } catch {
    return undefined;
  }
}

function levelFiles(source: unknown, base?: string): Partial<Record<WorldLevel, string>> {
  const map = object(source);
  const files: Partial<Record<WorldLevel, string>> = {};
  for (const level of WORLD_LEVELS) {
    const url = httpUrl(map?.[level], base);
    if (url) files[level] = url;
  }
  return files;
}

/** The world record from a service answer, or null without an id. */
export function normaliseWorld(raw: unknown, taskModel: string, base?: string): WorldRecord | null {
  const w = object(raw);
  if (!w) return null;
  const id = text(w.id) ?? text(w.world_id);
  if (!id) return null;
  const url = (...values: unknown[]) => first(...values.map((v) => httpUrl(v, base)));
  const world: WorldRecord = {
    id,
    model: isWorldModel(w.model) ? w.model : taskModel,
    splats: { ...levelFiles(w.splats, base), ...levelFiles(path(w, 'assets', 'splats', 'spz_urls'), base) },
  };
  const fields: Partial<WorldRecord> = {
    caption: first(text(path(w, 'assets', 'caption')), text(w.caption)),
    thumbnail: url(path(w, 'assets', 'thumbnail_url'), w.thumbnail),
    pano: url(path(w, 'assets', 'imagery', 'pano_url'), w.pano),
    marbleUrl: url(w.world_marble_url, w.marble_url),
    collider: url(path(w, 'assets', 'mesh', 'collider_mesh_url'), w.collider),
    metricScale: first(number(path(w, 'assets', 'splats', 'semantics_metadata', 'metric_scale_factor')), number(w.metric_scale)),
    groundOffset: first(number(path(w, 'assets', 'splats', 'semantics_metadata', 'ground_plane_offset')), number(w.ground_offset)),
    fileHost: url(w.file_host),
    linksExpireAt: seconds(w.links_expire_at),
  };
  for (const [key, value] of Object.entries(fields)) if (value !== undefined) (world as unknown as Loose)[key] = value;
  return world;
}

export function worldHasFiles(world: WorldRecord | null | undefined): boolean {
  return !!world && WORLD_LEVELS.some((level) => !!world.splats[level]);
}

/** A CSS url() of an image address, with double quotes escaped; 'none' without one. */
export function cssImage(url: string | undefined): string {
  return url ? `url("${url.replace(/"/g, '%22')}")` : 'none';
}
