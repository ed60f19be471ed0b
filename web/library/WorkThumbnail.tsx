// A work's picture: the stored thumbnail or photo, else the photo from the
// service, else a placeholder.
import { useEffect, useState } from 'react';
import { fetchJobFile } from '../scene';
import { fileUrl, refreshFileUrls, rememberJobFiles } from '../service';
import { isCloudAddress, isDevelopmentPage, isLoopbackAddress } from './page-origin';
import { getWorkAsset } from './store';
import { ORIGINAL_FILE, type WorkRecord } from './work-record';

function hasLiveExpiry(url: string): boolean {
  try {
    const expires = Number(new URL(url).searchParams.get('expires'));
    return expires > 0 && expires * 1000 > Date.now();
  } catch {
    return false;
  }
}

/** The work's own thumbnail link, unless it points at a loopback host from a public page. */
function candidateOf(work: WorkRecord): string {
  return !isDevelopmentPage() && isLoopbackAddress(work.thumb) ? '' : work.thumb;
}

async function fetchCloudPhoto(work: WorkRecord, address: string, signal: AbortSignal): Promise<Blob> {
  rememberJobFiles(work.job_id, work.job_token, work.file_urls);
  if (work.job_token && !hasLiveExpiry(fileUrl(work.job_id, ORIGINAL_FILE, address))) {
    rememberJobFiles(work.job_id, work.job_token, await refreshFileUrls(work.job_id, address, signal));
  }
  return fetchJobFile(work.job_id, ORIGINAL_FILE, address, { signal });
}

async function pictureOf(work: WorkRecord, signal: AbortSignal): Promise<Blob | string> {
  const stored = (await getWorkAsset(work.id, 'thumbnail')) ?? (await getWorkAsset(work.id, 'original'));
  if (stored) return stored;
  const candidate = candidateOf(work);
  const address = work.backend_url || candidate;
  return isCloudAddress(address) ? fetchCloudPhoto(work, work.backend_url || address, signal) : candidate;
}

export function WorkThumbnail({ work }: { work: WorkRecord }) {
  const [src, setSrc] = useState('');
  const [broken, setBroken] = useState(false);
  const key = `${work.id}|${work.thumb}|${work.thumbnailReady}|${work.originalReady}`;
  useEffect(() => {
    const controller = new AbortController();
    let objectUrl = '';
    setBroken(false);
    setSrc('');
    pictureOf(work, controller.signal).then(
      (picture) => {
        if (controller.signal.aborted) return;
        if (typeof picture === 'string') return setSrc(picture);
        objectUrl = URL.createObjectURL(picture);
        setSrc(objectUrl);
      },
      () => !controller.signal.aborted && setBroken(true),
    );
    return () => {
      controller.abort();
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
    // the key names every field the picture depends on
  }, [key]);
  if (!src || broken) return <div className="work-thumb work-thumb--empty">3D 场景</div>;
  return <img className="work-thumb" src={src} alt="" draggable={false} onError={() => setBroken(true)} />;
}
