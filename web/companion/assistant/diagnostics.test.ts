import { describe, expect, it } from 'vitest';
import { deviceText, networkText, qualityText, recentFailuresText } from './diagnostics';
import { failedRequestLog, failedRequestText } from './failed-requests';

describe('failed-request log', () => {
  const answering = (status: number) => (async () => new Response(null, { status })) as typeof fetch;

  it('records answers of 400 and above and network failures, but not aborts', async () => {
    const log = failedRequestLog(() => 1000);
    await log.wrap(answering(200))('http://api.lumora.test/healthz');
    await log.wrap(answering(404))('http://api.lumora.test/jobs/abc');
    await log.wrap(async () => Promise.reject(new TypeError('Failed to fetch')))('http://files.example.test/scene.ply').catch(() => undefined);
    await log.wrap(async () => Promise.reject(new DOMException('aborted', 'AbortError')))('http://api.lumora.test/assist').catch(() => undefined);
    expect(log.entries()).toEqual([
      { time: 1000, text: '404 api/jobs/abc' },
      { time: 1000, text: '网络错误 files/scene.ply' },
    ]);
  });

  it('keeps the last 12 entries', async () => {
    const log = failedRequestLog();
    for (let i = 0; i < 15; i++) await log.wrap(answering(500))(`http://svc.test/n${i}`);
    expect(log.entries().map((entry) => entry.text)).toEqual(Array.from({ length: 12 }, (_, i) => `500 svc/n${i + 3}`));
  });

  it('hides job ids and keys in the paths it records', () => {
    const job = 'a'.repeat(40);
    expect(failedRequestText(403, `http://svc.test/jobs/${job}/files?token=x`)).toBe('403 svc/jobs/[编号已隐藏]/files');
    expect(failedRequestText(401, 'http://svc.test/keys/sk-abcdefghijklmnop')).toBe('401 svc/keys/[密钥已隐藏]');
    expect(failedRequestText(null, 'http://[bad')).toBe('网络错误 未知地址');
  });
});

describe('diagnostics snapshot texts', () => {
  it.each([
    [{ online: false, effectiveType: '4g' }, '离线'],
    [{ online: true }, '在线'],
    [{ online: true, effectiveType: '4g', downlink: 10, saveData: true }, '在线 · 4g · 10 Mbps · 省流量'],
    [{ online: true, downlink: 0.4 }, '在线 · 0.4 Mbps'],
  ])('network %o', (facts, text) => {
    expect(networkText(facts)).toBe(text);
  });

  it('describes the device', () => {
    expect(deviceText({ desktop: true, width: 1280, height: 800, dpr: 2, memory: 8 })).toBe('Windows 客户端 · 1280×800 · DPR 2 · 内存 8GB');
    expect(deviceText({ desktop: false, width: 390, height: 844, dpr: 3 })).toBe('网页 · 390×844 · DPR 3');
  });

  it('names the render choice, auto with its tier', () => {
    expect(qualityText('auto', 'mid')).toBe('自动（均衡）');
    expect(qualityText('low', 'ultra')).toBe('流畅');
  });

  it('lists up to six failures of the last ten minutes', () => {
    const now = 1_000_000;
    const entries = Array.from({ length: 15 }, (_, i) => ({ time: now - 700_000 + i * 50_000, text: `n${i}` }));
    expect(recentFailuresText(entries, now)).toBe('n9；n10；n11；n12；n13；n14');
    expect(recentFailuresText(entries.slice(0, 5), now)).toBe('n3；n4');
    expect(recentFailuresText([], now)).toBe('无');
  });
});
