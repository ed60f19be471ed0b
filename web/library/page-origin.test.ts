import { describe, expect, it } from 'vitest';

import { unreachableReason, type PageReach } from './page-origin';

const ENGINE_WORK = '这是本机显卡生成的作品，请在 Windows 客户端里打开。';
const DEVELOPMENT_WORK = '这是本地开发服务中的作品，请在原电脑的本地页面打开并保存。';

// A local build's built-in service is the reference service on loopback.
const LOCAL_BUILD = 'http://localhost:8000';
const CLOUD_BUILD = 'https://lumora-v1.app.beam.cloud';

const page = (kind: 'desktop' | 'development' | 'public', builtInAddress: string): PageReach => ({
  developmentPage: kind === 'development',
  desktopClient: kind === 'desktop',
  builtInAddress,
});

describe('which works a page can fetch from their service', () => {
  const cases: Array<[string, string, PageReach, string | null]> = [
    // the build's own service, on loopback in a local build, from every page of that build
    ['own built-in service, desktop', 'http://localhost:8000', page('desktop', LOCAL_BUILD), null],
    ['own built-in service with a slash, desktop', 'http://localhost:8000/', page('desktop', LOCAL_BUILD), null],
    ['own built-in service, public page', 'http://localhost:8000', page('public', LOCAL_BUILD), null],
    // other loopback services stay on the machine that made the work
    ['another loopback port, desktop', 'http://localhost:8001', page('desktop', LOCAL_BUILD), DEVELOPMENT_WORK],
    ['same port under another name, desktop', 'http://127.0.0.1:8000', page('desktop', LOCAL_BUILD), DEVELOPMENT_WORK],
    ['a development server, cloud build', 'http://localhost:8000', page('public', CLOUD_BUILD), DEVELOPMENT_WORK],
    ['a development server, cloud build desktop', 'http://[::1]:8000', page('desktop', CLOUD_BUILD), DEVELOPMENT_WORK],
    // the local engine: only its own desktop client reaches it
    ['local engine, desktop', 'http://127.0.0.1:47821', page('desktop', LOCAL_BUILD), null],
    ['local engine, public page', 'http://127.0.0.1:47821', page('public', LOCAL_BUILD), ENGINE_WORK],
    ['local engine, public page of a cloud build', 'http://127.0.0.1:47821/', page('public', CLOUD_BUILD), ENGINE_WORK],
    // a development page reaches every loopback service; nothing refuses the cloud
    ['anything, development page', 'http://localhost:9999', page('development', CLOUD_BUILD), null],
    ['the cloud, public page', CLOUD_BUILD, page('public', CLOUD_BUILD), null],
    ['another cloud service, desktop', 'https://example.com/service', page('desktop', LOCAL_BUILD), null],
  ];
  it.each(cases)('%s', (_, address, reach, reason) => {
    expect(unreachableReason(address, reach)).toBe(reason);
  });
});
