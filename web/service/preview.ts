// The light preview of a work's scene, requested once per source version.
import { currentServiceAddress, normalizeServiceAddress } from './address';
import { type FileUrlMap, jobTokenHeaders, rememberJobFiles } from './credentials';
import { ServiceError } from './errors';
import { serviceRequest } from './request';

/** The fields of a work the preview request reads and updates. */
export interface PreviewWork {
  job_id: string;
  job_token?: string;
  file_urls?: FileUrlMap;
  ply_file?: string;
  viewer_file?: string;
  mobile_viewer_file?: string;
}

interface PreviewAnswer {
  mobile_viewer_file?: string;
  mobile_preview?: { source_file?: string };
  file_urls?: FileUrlMap;
}

const VIEWER_NAME = /^scene_[0-9a-f]{32}\.splat$/;
const FULL_NAME = /^scene_[0-9a-f]{32}\.ply$/;

const inFlight = new Map<string, Promise<PreviewAnswer>>();

/** The viewer file a preview is made from, when the work names one in the usual form. */
export function previewSource(work: PreviewWork): string | undefined {
  if (work.viewer_file && VIEWER_NAME.test(work.viewer_file)) return work.viewer_file;
  if (work.ply_file && FULL_NAME.test(work.ply_file)) return work.ply_file.replace(/\.ply$/, '.splat');
  return undefined;
}

function requestPreview(work: PreviewWork, source: string | undefined, address: string): Promise<PreviewAnswer> {
  const key = `${normalizeServiceAddress(address)}::${work.job_id}::${source ?? work.viewer_file ?? work.ply_file ?? ''}`;
  let request = inFlight.get(key);
  if (!request) {
    const query = source ? `&source=${encodeURIComponent(source)}` : '';
    request = serviceRequest<PreviewAnswer>(
      `/files/${encodeURIComponent(work.job_id)}?preview=mobile${query}`,
      { headers: jobTokenHeaders(work.job_id) },
      address,
      90_000,
    ).finally(() => inFlight.delete(key));
    inFlight.set(key, request);
  }
  return request;
}

/** Makes sure the work has a light preview matching its viewer scene. */
export async function requestMobilePreview<W extends PreviewWork>(work: W, address: string = currentServiceAddress()): Promise<W> {
  rememberJobFiles(work.job_id, work.job_token, work.file_urls);
  const source = previewSource(work);
  const expected = source?.replace(/\.splat$/, '_mobile.splat');
  if (work.mobile_viewer_file && (!expected || work.mobile_viewer_file === expected)) return work;

  const answer = await requestPreview(work, source, address);
  rememberJobFiles(work.job_id, null, answer.file_urls);
  if (!answer.mobile_viewer_file) throw new ServiceError('轻量预览暂未准备好，请重试；高清版本仍保留。', { transient: false });
  if (expected && (answer.mobile_viewer_file !== expected || answer.mobile_preview?.source_file !== source)) {
    throw new ServiceError('服务返回的预览与所选场景版本不一致，请稍后重试。', { transient: false });
  }
  const fileUrls = { ...work.file_urls, ...answer.file_urls };
  const plySplat = work.ply_file?.replace(/\.ply$/, '.splat');
  const viewer = work.viewer_file ?? (plySplat && answer.file_urls?.[plySplat] ? plySplat : undefined);
  return { ...work, mobile_viewer_file: answer.mobile_viewer_file, ...(viewer ? { viewer_file: viewer } : {}), file_urls: fileUrls };
}
