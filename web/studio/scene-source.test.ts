import { describe, expect, it } from 'vitest';
import { sceneSourceOf } from './scene-source';

const fileUrl = (job: string, name: string, address: string) => `${address}/file/${job}/${name}`;
const base = {
  job_id: 'j', backend_url: 'http://s', ply_file: 'scene.ply', mp4_file: null, viewer_quality: 'full' as const,
};

describe('scene source', () => {
  it.each([
    [{}, 'http://s/file/j/scene.ply', 'ply'],
    [{ viewer_file: 'scene.splat' }, 'http://s/file/j/scene.splat', 'splat'],
    [{ viewer_file: 'scene.splat', offline_ply_url: 'blob:p' }, 'blob:p', 'ply'],
    [{ offline_viewer_url: 'blob:v', offline_ply_url: 'blob:p' }, 'blob:v', 'splat'],
    [{ viewer_quality: 'mobile' as const, offline_mobile_url: 'blob:m', offline_ply_url: 'blob:p' }, 'blob:m', 'splat'],
    [{ viewer_quality: 'mobile' as const }, '', 'splat'],
  ])('%j shows %s as %s', (over, sceneUrl, format) => {
    const s = sceneSourceOf({ ...base, ...over }, fileUrl);
    expect([s.sceneUrl, s.format]).toEqual([sceneUrl, format]);
  });

  it('links nothing for a record whose address cannot be used, instead of failing', () => {
    const refusing = () => {
      throw new Error('后端地址只支持 HTTP / HTTPS，不能包含密钥、查询参数或片段。');
    };
    expect(sceneSourceOf({ ...base, mp4_file: 'v.mp4' }, refusing)).toMatchObject({ sceneUrl: '', plyLink: '', videoUrl: '' });
    expect(sceneSourceOf({ ...base, offline_viewer_url: 'blob:v' }, refusing)).toMatchObject({ sceneUrl: 'blob:v', format: 'splat' });
  });

  it('links the PLY and the video, preferring stored copies', () => {
    expect(sceneSourceOf(base, fileUrl)).toMatchObject({ plyLink: 'http://s/file/j/scene.ply', videoUrl: null, offline: false });
    expect(sceneSourceOf({ ...base, mp4_file: 'v.mp4' }, fileUrl).videoUrl).toBe('http://s/file/j/v.mp4');
    expect(sceneSourceOf({ ...base, mp4_file: 'v.mp4', offline_video_url: 'blob:o', offline_ply_url: 'blob:p' }, fileUrl))
      .toMatchObject({ plyLink: 'blob:p', videoUrl: 'blob:o', offline: true });
  });
});
