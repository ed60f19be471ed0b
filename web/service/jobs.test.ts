// Job calls and the credential store against a real HTTP server.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startServiceTestServer, type ServiceTestServer } from '../testing/service-test-server';
import { rerenderScene } from './calls';
import { jobCredentials, jobForCall, rememberJobFiles } from './credentials';
import { ensureFreshFileUrl, fetchStatus, fileUrl, submitPhoto } from './jobs';
import { MESSAGE_INCOMPLETE_TASK } from './task-answers';
import { requestMobilePreview } from './preview';

let server: ServiceTestServer;
let fileAnswers: Array<Record<string, string>>;
let previewAnswer: object;
/** What `/generate` and `/rerender` answer instead of a sound task, when set. */
let taskAnswer: { set: boolean; value?: unknown };

const HEX = 'a'.repeat(32);
const VIEWER = `scene_${HEX}.splat`;
const inSeconds = (s: number) => Math.floor(Date.now() / 1000) + s;

beforeAll(async () => {
  server = await startServiceTestServer();
  server.route('POST', '/generate', (_req, res, body) => {
    if (taskAnswer.set) return server.json(res, 200, taskAnswer.value);
    const text = body.toString('latin1');
    server.json(res, 200, {
      job_id: 'job1',
      job_token: 'secret',
      file_urls: { 'original.jpg': '/file/job1/original.jpg' },
      call_id: 'call1',
      received: ['render_video', 'enhance'].map((field) => new RegExp(`name="${field}"\\r\\n\\r\\n(\\w+)`).exec(text)?.[1]),
    });
  });
  server.route('POST', '/rerender', (_req, res) => server.json(res, 200, taskAnswer.set ? taskAnswer.value : { call_id: 'call2' }));
  server.route('GET', '/status/*', (req, res) => {
    server.json(res, 200, { status: 'done', job_id: 'job1', file_urls: { [VIEWER]: `/file/job1/${VIEWER}` }, token_seen: req.headers['x-nelva-token'] ?? null });
  });
  server.route('GET', '/files/*', (req, res) => {
    if (req.url?.includes('preview=mobile')) return setTimeout(() => server.json(res, 200, previewAnswer), 50);
    server.json(res, 200, { file_urls: fileAnswers.shift() ?? {} });
  });
});
afterAll(() => server.close());
beforeEach(() => {
  server.requests.length = 0;
  fileAnswers = [];
  taskAnswer = { set: false };
});

describe('submitting and polling', () => {
  it('stores the token and file URLs, maps the call and sends the token with status polls', async () => {
    const photo = new File([new Uint8Array(100)], 'p.jpg', { type: 'image/jpeg' });
    const answer = await submitPhoto(photo, true, false, server.url);
    expect(answer.received).toEqual(['true', 'false']);
    expect(jobCredentials('job1').token).toBe('secret');
    const status = await fetchStatus('call1', server.url);
    expect(status).toMatchObject({ status: 'done', job_token: 'secret', token_seen: 'secret' });
    expect(Object.keys(jobCredentials('job1').files).sort()).toEqual(['original.jpg', VIEWER].sort());
  });

  it('refuses a photo over 20 MiB before sending', async () => {
    await expect(submitPhoto(new Blob([new Uint8Array(20 * 1024 * 1024 + 1)]), false, false, server.url)).rejects.toThrow('请选择 20MB 以内的照片。');
    expect(server.requests).toHaveLength(0);
  });
});

describe('answers that start a task', () => {
  const photo = () => new File([new Uint8Array(100)], 'p.jpg', { type: 'image/jpeg' });

  it.each<[string, unknown]>([
    ['an empty object', {}],
    ['no call_id', { job_id: 'job9', job_token: 't' }],
    ['an empty call_id', { call_id: ' ', job_id: 'job9' }],
    ['a numeric call_id', { call_id: 7, job_id: 'job9' }],
    ['no job_id', { call_id: 'call9', job_token: 't' }],
    ['a job_token that is not text', { call_id: 'call9', job_id: 'job9', job_token: { value: 't' } }],
    ['file_urls that are not a map', { call_id: 'call9', job_id: 'job9', file_urls: 'x' }],
    ['null', null],
    ['a list', [{ call_id: 'call9', job_id: 'job9' }]],
  ])('refuses an upload answer with %s and remembers nothing', async (_name, value) => {
    taskAnswer = { set: true, value };
    const refusal = await submitPhoto(photo(), false, false, server.url).catch((e) => e);
    expect(refusal).toMatchObject({ name: 'ServiceError', message: MESSAGE_INCOMPLETE_TASK, transient: false });
    expect(jobForCall('call9')).toBe('call9');
    expect(jobCredentials('job9').token).toBe('');
  });

  it('accepts an upload answer without a token or file URLs', async () => {
    taskAnswer = { set: true, value: { call_id: 'call8', job_id: 'job8' } };
    await expect(submitPhoto(photo(), false, false, server.url)).resolves.toMatchObject({ call_id: 'call8' });
    expect(jobForCall('call8')).toBe('job8');
  });

  it.each<[string, unknown]>([
    ['no call_id', { job_id: 'job1' }],
    ['an empty answer', null],
  ])('refuses a re-development answer with %s', async (_name, value) => {
    taskAnswer = { set: true, value };
    await expect(rerenderScene('job1', 'edit.png', server.url)).rejects.toThrow(MESSAGE_INCOMPLETE_TASK);
  });
});

describe('file URLs', () => {
  it('resolves stored URLs against the address and falls back to the plain path', () => {
    rememberJobFiles('job2', '', { 'a.splat': '/file/job2/a.splat?expires=1&sig=x' });
    expect(fileUrl('job2', 'a.splat', `${server.url}/`)).toBe(`${server.url}/file/job2/a.splat?expires=1&sig=x`);
    expect(fileUrl('job2', 'b c.ply', server.url)).toBe(`${server.url}/file/job2/b%20c.ply`);
    expect(fileUrl('job2', 'a.splat', '')).toBe('');
  });

  it.each<[string, string, Record<string, string> | undefined, number]>([
    ['an URL expiring in 30 s is refreshed', 'tok', { 'a.splat': `/file/j/a.splat?expires=${inSeconds(30)}` }, 1],
    ['an URL without expires is used unchanged', 'tok', { 'a.splat': '/file/j/a.splat' }, 0],
    ['a work without token is never refreshed', '', undefined, 0],
    ['a missing name is refreshed until listed', 'tok', {}, 2],
  ])('%s', async (_name, token, files, requests) => {
    const job = `fresh-${Math.random()}`;
    rememberJobFiles(job, token, files);
    fileAnswers = [{}, { 'a.splat': `/file/j/a.splat?expires=${inSeconds(3600)}` }];
    if (requests === 1) fileAnswers.shift();
    await ensureFreshFileUrl(job, 'a.splat', server.url);
    expect(server.requests).toHaveLength(requests);
    if (requests) expect(server.requests[0].headers['x-nelva-token']).toBe('tok');
  });
});

describe('requestMobilePreview', () => {
  const work = { job_id: 'job3', job_token: 't', viewer_file: VIEWER, ply_file: `scene_${HEX}.ply` };
  const expected = `scene_${HEX}_mobile.splat`;

  it('shares concurrent requests and merges the answer', async () => {
    previewAnswer = { mobile_viewer_file: expected, mobile_preview: { source_file: VIEWER }, file_urls: { [expected]: `/file/job3/${expected}` } };
    const [a, b] = await Promise.all([requestMobilePreview(work, server.url), requestMobilePreview(work, server.url)]);
    expect(server.requests.map((r) => r.path)).toEqual([`/files/job3?preview=mobile&source=${VIEWER}`]);
    expect(a).toEqual(b);
    expect(a).toMatchObject({ mobile_viewer_file: expected, viewer_file: VIEWER, file_urls: { [expected]: `/file/job3/${expected}` } });
    expect(await requestMobilePreview(a, server.url)).toBe(a);
  });

  it.each<[string, object, string]>([
    ['not ready', { file_urls: {} }, '轻量预览暂未准备好，请重试；高清版本仍保留。'],
    ['another version', { mobile_viewer_file: expected, mobile_preview: { source_file: `scene_${'b'.repeat(32)}.splat` } }, '服务返回的预览与所选场景版本不一致，请稍后重试。'],
  ])('fails when the preview is %s', async (_name, answer, message) => {
    previewAnswer = answer;
    await expect(requestMobilePreview(work, server.url)).rejects.toThrow(message);
  });
});
