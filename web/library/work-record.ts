// The works library's record of one developed scene, its stored files, and
// the pure rules that identify and normalise records from any source.
import type { PhotoFacts } from '../shared/photo-facts';
import { fileUrl } from '../service';

export type CacheState = 'remote' | 'saving' | 'local' | 'partial';

export interface WorkRecord {
  id: string;
  job_id: string;
  ply_file: string;
  viewer_file?: string;
  mobile_viewer_file?: string;
  mp4_file: string | null;
  job_token?: string;
  file_urls?: Record<string, string>;
  backend_url: string;
  title: string;
  date: string;
  createdAt: number;
  meta: string;
  fav: boolean;
  thumb: string;
  cacheState: CacheState;
  cacheError?: string;
  originalReady: boolean;
  thumbnailReady: boolean;
  plyReady: boolean;
  viewerReady: boolean;
  mobileReady: boolean;
  videoReady: boolean;
  persistent: boolean;
  /** absent: not read yet; null: the photo carries no facts */
  photo?: PhotoFacts | null;
}

/** The work open in the studio and retouch tabs: a record plus page-only fields. */
export interface CurrentWork extends WorkRecord {
  gallery_id: string;
  viewer_quality: 'full' | 'mobile';
  offline_mobile_url?: string;
  offline_original_url?: string;
  offline_viewer_url?: string;
  offline_ply_url?: string;
  offline_video_url?: string;
  restore_error?: string;
}

export type AssetKind = 'original' | 'thumbnail' | 'ply' | 'viewer' | 'mobile' | 'video';
export const ASSET_KINDS: readonly AssetKind[] = ['original', 'thumbnail', 'ply', 'viewer', 'mobile', 'video'];

export interface WorkAsset {
  id: string;
  workId: string;
  kind: AssetKind;
  blob: Blob;
  filename?: string;
}

export const DEFAULT_TITLE = '显影场景';
export const ORIGINAL_FILE = 'original.jpg';

const CACHE_STATES: readonly string[] = ['remote', 'saving', 'local', 'partial'];
const READY_FLAGS = ['originalReady', 'thumbnailReady', 'plyReady', 'viewerReady', 'mobileReady', 'videoReady'] as const;

type Loose = Record<string, unknown>;

const str = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);

/** The library id: address without trailing "/", "::", job id, "::", scene file. */
export function workId(work: { backend_url?: string; job_id?: string; ply_file?: string }): string {
  const address = (work.backend_url ?? '').replace(/\/+$/, '');
  return `${address}::${work.job_id ?? ''}::${work.ply_file ?? ''}`;
}

export function assetId(id: string, kind: AssetKind): string {
  return `${id}:${kind}`;
}

/** Why a work's service address cannot be used from this page; empty when it can. */
export function workAddressProblem(work: { backend_url?: string }): string {
  try {
    // building a link checks the address by the service client's own rules
    fileUrl('', ORIGINAL_FILE, work.backend_url ?? '');
    return '';
  } catch (e) {
    return `这件作品记录的服务地址无法使用：${(e as Error)?.message ?? ''}`;
  }
}

/** The photo's download link, or none for an address that cannot be used. */
function originalUrlOf(jobId: string, address: string): string {
  return workAddressProblem({ backend_url: address }) ? '' : fileUrl(jobId, ORIGINAL_FILE, address);
}

/** The address a work belongs to; old records only kept it inside `thumb`. */
function addressOf(raw: Loose): string {
  const own = str(raw.backend_url);
  if (own !== undefined) return own;
  const thumb = str(raw.thumb) ?? '';
  const at = thumb.indexOf('/file/');
  return at > 0 ? thumb.slice(0, at) : '';
}

function stringMap(v: unknown): Record<string, string> | undefined {
  if (!v || typeof v !== 'object' || Array.isArray(v)) return undefined;
  const out: Record<string, string> = {};
  for (const [k, val] of Object.entries(v as Loose)) if (typeof val === 'string') out[k] = val;
  return out;
}

/** Brings a record from any source (database, local copy, service answer) to the full shape. */
export function normalizeWork(input: object): WorkRecord {
  const raw = input as Loose;
  const job_id = str(raw.job_id) ?? '';
  const ply_file = str(raw.ply_file) ?? '';
  const backend_url = addressOf(raw);
  const createdAt = typeof raw.createdAt === 'number' && Number.isFinite(raw.createdAt) ? raw.createdAt : Date.now();
  const state = str(raw.cacheState);
  const record: WorkRecord = {
    id: str(raw.id) || workId({ backend_url, job_id, ply_file }),
    job_id,
    ply_file,
    mp4_file: str(raw.mp4_file) ?? null,
    backend_url,
    title: str(raw.title) || DEFAULT_TITLE,
    date: str(raw.date) || new Date(createdAt).toLocaleDateString('zh-CN'),
    createdAt,
    meta: str(raw.meta) ?? '',
    fav: raw.fav === true,
    thumb: str(raw.thumb) ?? originalUrlOf(job_id, backend_url),
    cacheState: state && CACHE_STATES.includes(state) ? (state as CacheState) : 'remote',
    originalReady: false,
    thumbnailReady: false,
    plyReady: false,
    viewerReady: false,
    mobileReady: false,
    videoReady: false,
    persistent: raw.persistent === true,
  };
  for (const flag of READY_FLAGS) record[flag] = raw[flag] === true;
  const optional = { viewer_file: str(raw.viewer_file), mobile_viewer_file: str(raw.mobile_viewer_file), job_token: str(raw.job_token), cacheError: str(raw.cacheError) };
  for (const [key, value] of Object.entries(optional)) if (value) (record as unknown as Loose)[key] = value;
  const urls = stringMap(raw.file_urls);
  if (urls) record.file_urls = urls;
  if (raw.photo === null || (raw.photo && typeof raw.photo === 'object')) record.photo = raw.photo as PhotoFacts | null;
  return record;
}

/** Whether a stored record (for instance from local storage) is usable at all. */
export function isValidWorkSource(raw: unknown): boolean {
  return !!raw && typeof raw === 'object' && typeof (raw as Loose).job_id === 'string' && typeof (raw as Loose).ply_file === 'string';
}

function libraryIdOf(work: Loose): string {
  return str(work.gallery_id) || str(work.id) || workId({ backend_url: addressOf(work), job_id: str(work.job_id), ply_file: str(work.ply_file) });
}

export function isSameWork(a: object, b: object): boolean {
  const x = a as Loose;
  const y = b as Loose;
  return x.job_id === y.job_id && x.ply_file === y.ply_file && libraryIdOf(x) === libraryIdOf(y);
}

/** The work's sub-folder in the desktop works folder. */
export function worksFolderName(jobId: string): string {
  return `scene_${jobId.replace(/[^A-Za-z0-9_-]/g, '').slice(0, 64)}`;
}

/** The file name the record gives for an asset kind, used to check a stored asset is current. */
export function recordFileName(work: WorkRecord, kind: AssetKind): string | undefined {
  switch (kind) {
    case 'original':
    case 'thumbnail':
      return ORIGINAL_FILE;
    case 'ply':
      return work.ply_file;
    case 'viewer':
      return work.viewer_file;
    case 'mobile':
      return work.mobile_viewer_file;
    case 'video':
      return work.mp4_file ?? undefined;
  }
}
