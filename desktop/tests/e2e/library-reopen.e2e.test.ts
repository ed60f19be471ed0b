// Reopening works from the works library in the real desktop host, for works
// whose scene is not stored in the host: a work of the build's own built-in
// service opens in the studio even though a local build's service is on
// loopback; a work of another loopback service is still refused.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { HostSession, waitFor } from './harness';
import { enterWorksLibrary, loadLibraryModule } from './library-in-host';

const DEVELOPMENT_WORK = '这是本地开发服务中的作品，请在原电脑的本地页面打开并保存。';
const OWN_TITLE = '内置服务的作品';
const OTHER_TITLE = '别处开发服务的作品';

let host: HostSession;

/** Records both works in the host's library (no stored files); answers the built-in address. */
async function recordWorks(): Promise<string> {
  await loadLibraryModule(host);
  return host.runAsync<string>(
    `const [own, other] = args;
     const { recordWork, service } = window.lumoraLibrary;
     const builtIn = service.CLOUD_SERVICE_ADDRESS;
     // another loopback service: the built-in one's port plus one
     const elsewhere = new URL(builtIn);
     elsewhere.port = String(Number(elsewhere.port || 80) + 1);
     const work = (title, backend_url, n) => ({ job_id: 'reopen-' + n, ply_file: 'scene.ply', viewer_file: 'scene.splat', backend_url, title, createdAt: Date.now() + n });
     localStorage.setItem('nelva-gallery-view', 'grid');
     Promise.all([recordWork(work(own, builtIn, 1)), recordWork(work(other, elsewhere.origin, 2))])
       .then(() => done(builtIn), (e) => done('failed: ' + e));`,
    OWN_TITLE,
    OTHER_TITLE,
  );
}

/** Reloads the app without the library module and enters the works library, showing both works. */
async function enterLibrary(): Promise<void> {
  await enterWorksLibrary(host);
  await waitFor(() => host.run<boolean>(`return document.querySelectorAll('.work-card').length === 2`), 300, 100);
}

const openCard = (title: string) =>
  host.run<boolean>(`const b = document.querySelector('[aria-label="打开' + arguments[0] + '"]'); b?.click(); return !!b;`, title);
const libraryError = () => host.run<string>(`return document.querySelector('.library-error')?.textContent ?? ''`);
const studioShowsAWork = () => host.run<boolean>(`return !!document.querySelector('.studio-page:not(.studio-page-empty)')`);

describe('reopening works in the desktop host', () => {
  beforeAll(async () => {
    host = await HostSession.start();
    const builtIn = await recordWorks();
    // A local build: the built-in service is the reference service on loopback.
    expect(new URL(builtIn).hostname).toMatch(/^(localhost|127\.0\.0\.1|\[::1\])$/);
    await enterLibrary();
  }, 240_000);

  afterAll(async () => {
    await host?.close();
  });

  it('refuses a work of another loopback service with the development-service text', async () => {
    expect(await openCard(OTHER_TITLE)).toBe(true);
    expect(await waitFor(async () => (await libraryError()) === DEVELOPMENT_WORK, 100, 100)).toBe(true);
    expect(await studioShowsAWork()).toBe(false);
  });

  it('opens a work of the built-in service in the studio', async () => {
    expect(await openCard(OWN_TITLE)).toBe(true);
    expect(await waitFor(studioShowsAWork, 200, 100)).toBe(true);
  });
});
