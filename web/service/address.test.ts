import { describe, expect, it } from 'vitest';
import { followCloudFamily, normalizeServiceAddress, type AddressEnvironment } from './address';
import { messageFromBody, serviceErrorFromText } from './errors';
import { isFreshFileUrl } from './credentials';

const CLOUD = 'https://lumora-v7.app.example-cloud.dev';
const env = (pageProtocol = 'http:'): AddressEnvironment => ({ cloudAddress: CLOUD, exampleAddress: 'https://lumora-v1.app.example-cloud.dev', pageProtocol });

function outcome(text: string, pageProtocol?: string): string {
  try {
    return normalizeServiceAddress(text, env(pageProtocol));
  } catch (error) {
    return `! ${(error as Error).message}`;
  }
}

const SCHEME_RULE = '! 后端地址只支持 HTTP / HTTPS，不能包含密钥、查询参数或片段。';

describe('normalizeServiceAddress', () => {
  it.each<[string, string, string | undefined]>([
    ['  http://192.168.1.5:8000/api/v1///  ', 'http://192.168.1.5:8000/api/v1', undefined],
    ['', '', undefined],
    ['  ///', '', undefined],
    ['example.com', '! 请输入完整的后端地址，例如 https://lumora-v1.app.example-cloud.dev。', undefined],
    ['https://user:pw@host.example', SCHEME_RULE, undefined],
    ['https://host.example/?key=1', SCHEME_RULE, undefined],
    ['https://host.example/?', SCHEME_RULE, undefined],
    ['https://host.example/#top', SCHEME_RULE, undefined],
    ['ftp://host.example', SCHEME_RULE, undefined],
    ['http://192.168.1.5:8000', '! 线上页面需要 HTTPS 后端地址。', 'https:'],
    ['http://127.0.0.1:47821', 'http://127.0.0.1:47821', 'https:'],
    ['http://localhost:9/', 'http://localhost:9', 'https:'],
    ['http://[::1]:8000', 'http://[::1]:8000', 'https:'],
    ['https://lumora-v3.app.example-cloud.dev/', CLOUD, undefined],
    ['https://lumora-v12.app.example-cloud.dev/some/path', CLOUD, undefined],
    ['https://other-v3.app.example-cloud.dev', 'https://other-v3.app.example-cloud.dev', undefined],
    ['https://lumora-v3.elsewhere.dev', 'https://lumora-v3.elsewhere.dev', undefined],
  ])('%j → %s', (text, expected, pageProtocol) => {
    expect(outcome(text, pageProtocol)).toBe(expected);
  });

  it('replaces an older deployment only when the built-in address is of the family', () => {
    expect(followCloudFamily('https://lumora-v2.app.example-cloud.dev', CLOUD)).toBe(CLOUD);
    expect(followCloudFamily('https://lumora-v2.app.example-cloud.dev', 'http://localhost:8000')).toBe('https://lumora-v2.app.example-cloud.dev');
  });
});

describe('errors from answers', () => {
  const html = '<!doctype html><html><body><h1>500 Internal Server Error</h1></body></html>';
  it.each<[number, string, string]>([
    [500, '{"detail":"模型加载失败"}', '模型加载失败'],
    [400, '{"message":"图片格式不支持"}', '图片格式不支持'],
    [400, '{"detail":{"loc":1},"message":"用 message"}', '用 message'],
    [500, '{"detail":3}', '服务请求失败（500），请稍后重试。'],
    [500, html, '服务请求失败（500），请稍后重试。'],
    [500, 'x'.repeat(300), 'x'.repeat(240)],
    [502, 'a < b but no tag', 'a < b but no tag'],
    [401, '', '后端拒绝访问，请检查服务端的访问设置。'],
    [403, '', '后端拒绝访问，请检查服务端的访问设置。'],
    [413, '', '图片太大，请选择 20MB 以内的照片。'],
    [429, '', '当前任务较多，请稍后重试。'],
    [503, '', '服务请求失败（503），请稍后重试。'],
  ])('status %i with %j', (status, body, message) => {
    const error = serviceErrorFromText(status, body);
    expect([error.message, error.status, error.transient]).toEqual([message, status, undefined]);
  });

  it('reads JSON that is not an object as no message', () => {
    expect(messageFromBody('"text"')).toBe('');
  });
});

describe('isFreshFileUrl', () => {
  const now = 1_700_000_000_000;
  it.each([
    ['https://x/file/j/a.splat', true],
    ['/file/j/a.splat?sig=1', true],
    [`https://x/file/j/a.splat?expires=${now / 1000 + 30}&sig=1`, false],
    [`https://x/file/j/a.splat?expires=${now / 1000 + 61}&sig=1`, true],
    ['https://x/file/j/a.splat?expires=soon', false],
  ])('%s is fresh: %s', (url, fresh) => {
    expect(isFreshFileUrl(url, now)).toBe(fresh);
  });
});
