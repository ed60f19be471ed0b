// What the studio shows for a work: scene URL and format, download links and
// the video, from the work record and the files stored in this browser.
import type { CurrentWork } from '../library';

export type FileUrlOf = (jobId: string, name: string, address: string) => string;

export interface SceneSource {
  lightweight: boolean;
  sceneUrl: string;
  format: 'ply' | 'splat';
  plyLink: string;
  videoUrl: string | null;
  /** Some of the work's files are shown from this browser's storage. */
  offline: boolean;
}

type SourceFields = Pick<
  CurrentWork,
  | 'job_id' | 'backend_url' | 'ply_file' | 'viewer_file' | 'mp4_file' | 'viewer_quality'
  | 'offline_mobile_url' | 'offline_original_url' | 'offline_viewer_url' | 'offline_ply_url' | 'offline_video_url'
>;

export function sceneSourceOf(work: SourceFields, fileUrl: FileUrlOf): SceneSource {
  // a record with an unusable address links nothing; the page says what is wrong
  const url = (name: string | null | undefined) => {
    try {
      return name ? fileUrl(work.job_id, name, work.backend_url) : '';
    } catch {
      return '';
    }
  };
  const lightweight = work.viewer_quality === 'mobile';
  const sceneUrl = lightweight
    ? (work.offline_mobile_url ?? '')
    : work.offline_viewer_url || work.offline_ply_url || url(work.viewer_file) || url(work.ply_file);
  const format =
    lightweight || work.offline_viewer_url ? 'splat' : work.offline_ply_url ? 'ply' : work.viewer_file ? 'splat' : 'ply';
  const offline = [work.offline_mobile_url, work.offline_original_url, work.offline_viewer_url, work.offline_ply_url, work.offline_video_url].some(Boolean);
  return {
    lightweight,
    sceneUrl,
    format,
    plyLink: work.offline_ply_url || url(work.ply_file),
    videoUrl: work.offline_video_url || (work.mp4_file ? url(work.mp4_file) : null),
    offline,
  };
}
