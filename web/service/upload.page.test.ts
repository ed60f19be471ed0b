// Upload progress, the upload watchdogs and the retry pause, in Chromium.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarnessPage, type HarnessPage } from '../testing/service-page';

let harness: HarnessPage;
let silent: Server;
let silentUrl = '';

beforeAll(async () => {
  harness = await openHarnessPage();
  harness.origin.route('POST', '/generate', (_req, res, body) =>
    harness.origin.json(res, 200, { job_id: 'up1', job_token: 'tok', file_urls: {}, call_id: 'c-up1', bytes: body.length }),
  );
  harness.origin.route('POST', '/answers-late/generate', () => undefined);
  harness.origin.route('POST', '/html/generate', (_req, res) => res.writeHead(200, { 'Content-Type': 'text/html' }).end('<html></html>'));
  harness.origin.route('POST', '/refuses/generate', (_req, res) => harness.origin.json(res, 413, {}));
  // A server that accepts the connection but never reads the upload.
  silent = createServer((req) => req.pause());
  await new Promise<void>((resolve) => silent.listen(0, '127.0.0.1', resolve));
  silentUrl = `http://127.0.0.1:${(silent.address() as AddressInfo).port}`;
});
afterAll(async () => {
  await harness?.close();
  silent?.closeAllConnections();
  silent?.close();
});

interface Uploading {
  whole?: boolean;
  outcome?: string;
}

describe('submitPhoto with progress', () => {
  it('reports upload progress and stores the answer', async () => {
    const result = await harness.page.evaluate(async (address) => {
      const { submitPhoto, jobCredentials } = window.lumora.service;
      const reports: Array<{ sent: number; total: number; bytesPerSecond: number }> = [];
      const answer = await submitPhoto(new File([new Uint8Array(6_000_000)], 'p.jpg', { type: 'image/jpeg' }), false, false, address, (p) => reports.push(p));
      return { answer, reports, token: jobCredentials('up1').token };
    }, harness.origin.url);
    expect(result.answer.bytes).toBeGreaterThan(6_000_000);
    expect(result.token).toBe('tok');
    const last = result.reports.at(-1)!;
    expect(last.sent).toBe(last.total);
    expect(result.reports.every((r) => r.bytesPerSecond > 0)).toBe(true);
  });

  it.each([
    ['an upload without progress for 60 s', 'silent', 61_000, '上传长时间没有进展，请检查网络后重试。'],
    ['no answer 120 s after the upload', '/answers-late', 121_000, '等待服务响应超时。首次启动可能较慢，请稍后重试。'],
    ['an answer that is not JSON', '/html', 0, '后端返回了无效响应，请确认填写的是 API 网关地址。'],
    ['an HTTP refusal', '/refuses', 0, '图片太大，请选择 20MB 以内的照片。'],
  ])('fails on %s', async (_name, target, waitMs, message) => {
    const page = await harness.context.newPage();
    try {
      await page.clock.install();
      await page.goto(`${harness.origin.url}/`);
      await page.waitForFunction(() => 'lumora' in window);
      const address = target === 'silent' ? silentUrl : harness.origin.url + target;
      await page.evaluate((address) => {
        const w = window as unknown as Uploading;
        window.lumora.service
          .submitPhoto(new File([new Uint8Array(20_000_000)], 'p.jpg'), false, false, address, ({ sent, total }) => {
            w.whole = sent === total;
          })
          .then(() => (w.outcome = 'ok'), (e: Error) => (w.outcome = e.message));
      }, address);
      const state = () => page.evaluate(() => ({ ...(window as unknown as Uploading) }));
      if (waitMs) {
        // Jump the page clock, for the answer's wait once all of the upload is sent; a watchdog that
        // was not set yet, or a progress report that came after a jump and restarted it, takes another jump.
        if (target !== 'silent') await page.waitForFunction(() => (window as unknown as Uploading).whole === true, undefined, { polling: 20, timeout: 0 });
        while ((await state()).outcome === undefined) await page.clock.runFor(waitMs);
      }
      await page.waitForFunction(() => (window as unknown as Uploading).outcome !== undefined, undefined, { polling: 20, timeout: 0 });
      expect((await state()).outcome).toBe(message);
    } finally {
      await page.close();
    }
  });
});

describe('retryPause', () => {
  it('ends a pause started offline as soon as the browser is online again', async () => {
    // The page clock stands still except when the test moves it, so only the online event can end the pause.
    const page = await harness.context.newPage();
    try {
      await page.clock.install();
      await page.goto(`${harness.origin.url}/`);
      await page.waitForFunction(() => 'lumora' in window);
      await page.clock.pauseAt(Date.now() + 60_000);
      await harness.context.setOffline(true);
      await page.evaluate(() => {
        const w = window as unknown as { pauseEnded?: boolean };
        w.pauseEnded = false;
        void window.lumora.service.retryPause(800).then(() => (w.pauseEnded = true));
      });
      const ended = () => page.evaluate(() => (window as unknown as { pauseEnded?: boolean }).pauseEnded);
      await page.clock.runFor(1_000);
      expect(await ended()).toBe(false);
      await harness.context.setOffline(false);
      await expect.poll(ended).toBe(true);
    } finally {
      await harness.context.setOffline(false);
      await page.close();
    }
  });

  it('rejects with the signal reason when cancelled', async () => {
    const outcome = await harness.page.evaluate(async () => {
      const controller = new AbortController();
      const pause = window.lumora.service.retryPause(10_000, controller.signal).catch((e: Error) => e.message);
      controller.abort(new DOMException('停', 'AbortError'));
      return pause;
    });
    expect(outcome).toBe('停');
  });
});
