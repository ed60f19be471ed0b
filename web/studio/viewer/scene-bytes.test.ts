import { describe, expect, it } from 'vitest';
import { sceneFileName, sceneIdentity } from './scene-bytes';

const BASE = 'http://host.test/app/';

describe('scene identity', () => {
  it.each([
    [{ url: 'http://s.test/file/j1/scene%20one.splat?sig=1', jobId: 'j1', backendUrl: 'http://s.test' }, 'http://s.test::j1::scene one.splat'],
    [{ url: 'files/a.ply', jobId: 'j2' }, '::j2::a.ply'],
    [{ url: 'http://s.test/x/a.ply' }, 'http://s.test/x/a.ply'],
    [{ url: 'blob:http://host.test/123', jobId: 'j3', backendUrl: 'http://s.test' }, 'blob:http://host.test/123'],
    [{ url: 'http://s.test/dir/', jobId: 'j4' }, 'http://s.test/dir/'],
  ])('%j is %s', (req, identity) => {
    expect(sceneIdentity(req, BASE)).toBe(identity);
  });

  it('never names a file inside a blob URL', () => {
    expect(sceneFileName('blob:http://host.test/abc', BASE)).toBe('');
  });
});
