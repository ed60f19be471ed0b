import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeFiles, freshPage } from './test-support';

const service = vi.hoisted(() => ({
  files: null as unknown as import('./test-support').FakeFiles,
  listing: {} as Record<string, string>,
}));

vi.mock('../service', () => ({
  LOCAL_ENGINE_ADDRESS: 'http://127.0.0.1:47821',
  CLOUD_SERVICE_ADDRESS: 'https://cloud.invalid',
  followCloudFamily: (origin: string) => origin,
  isLoopbackHost: (host: string) => host === '127.0.0.1' || host === 'localhost',
  currentServiceAddress: () => ADDRESS,
  fileUrl: (job: string, name: string, address: string) => `${address}/file/${job}/${name}`,
  rememberJobFiles: () => undefined,
  isOffline: () => false,
  refreshFileUrls: async () => service.listing,
  retryPause: async () => undefined,
  requestMobilePreview: async (work: object) => work,
}));
vi.mock('../scene', () => ({
  fetchJobFile: (_job: string, name: string, _address: string, options: { signal?: AbortSignal }) => service.files.fetch(name, options?.signal),
}));

import { getCurrentWork } from '../shared/page-store';
import { openWork } from './open-work';
import { normalizeWork, type CurrentWork } from './work-record';

const ADDRESS = 'https://svc.example';
const link = (name: string) => `${ADDRESS}/file/job1/${name}?expires=9999999999`;

beforeEach(() => {
  freshPage();
  service.files = new FakeFiles();
});

describe('opening a work whose scene is not stored', () => {
  it.each([
    ['the fresh listing names the .splat twin', 'scene_a.splat', {}, { 'scene_a.ply': link('scene_a.ply'), 'scene_a.splat': link('scene_a.splat') }],
    ['only the stored links name it', undefined, { 'scene_a.splat': link('scene_a.splat') }, { 'scene_a.ply': link('scene_a.ply') }],
    ['neither names it', undefined, {}, { 'scene_a.ply': link('scene_a.ply') }],
  ])('when %s, the viewer file is %s', async (_case, viewerFile, stored, listing) => {
    service.listing = listing;
    const work = normalizeWork({ job_id: 'job1', job_token: 't', ply_file: 'scene_a.ply', backend_url: ADDRESS, file_urls: stored });
    await openWork(work);
    const current = getCurrentWork<CurrentWork>()!;
    expect(current.viewer_file).toBe(viewerFile);
    expect(current.file_urls).toEqual({ ...stored, ...listing });
  });
});
