// The assistant's page reading (visible text, scroll line, numbered controls,
// redaction) on the studio with a developed work and on the works library,
// as a ratio to a plain `document.body.innerText` read of the same page in
// the same run. Run by hand:
//   npx vitest run --config bench/vitest.bench.config.ts bench/assistant-page-reading.bench.ts
import { afterAll, beforeAll, it } from 'vitest';
import { resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { openWorkspaceWithProbe } from '../web/companion/assistant/testing/open-workspace';
import { testPhoto } from '../web/library/testing/develop';
import { launchChromium } from '../web/testing/browser';
import { startReferenceService, type ReferenceService } from '../web/testing/reference-service';

const ROUNDS = 15;
const BATCH = 20;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let service: ReferenceService;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  const dist = resolve(__dirname, '..', process.env.LUMORA_DIST ?? 'dist');
  service = await startReferenceService(Number(process.env.LUMORA_TEST_PORT ?? 18000) + 7, ['--web', dist]);
  browser = await launchChromium();
  page = await openWorkspaceWithProbe(browser, service.url, service.url);
  await page.getByRole('button', { name: '创作', exact: true }).first().click();
  await page.locator('.create-page input[type=file]').setInputFiles({ name: 'photo.jpg', mimeType: 'image/jpeg', buffer: testPhoto() });
  await page.locator('[aria-current=page]').filter({ hasText: '工作室' }).first().waitFor();
  await page.locator('.showcase-workspace .screen[data-scene-ready]').waitFor();
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

// The page clock is coarse (0.1 ms), so each sample times a batch of reads.
async function measure(label: string): Promise<void> {
  const result = await page.evaluate(
    ({ rounds, batch }) => {
      const probe = (window as unknown as { assistantProbe: { readPage(): { text: string } } }).assistantProbe;
      const timed = (read: () => string) => {
        const t = performance.now();
        let length = 0;
        for (let i = 0; i < batch; i++) length = read().length;
        return { ms: (performance.now() - t) / batch, length };
      };
      const reading: number[] = [];
      const plain: number[] = [];
      let chars = { reading: 0, plain: 0 };
      for (let i = 0; i < rounds; i++) {
        const a = timed(() => probe.readPage().text);
        const b = timed(() => document.body.innerText);
        reading.push(a.ms);
        plain.push(b.ms);
        chars = { reading: a.length, plain: b.length };
      }
      return { reading, plain, chars };
    },
    { rounds: ROUNDS, batch: BATCH },
  );
  const read = median(result.reading);
  const plain = median(result.plain);
  console.log(
    `assistant page reading, ${label}: median of ${ROUNDS}×${BATCH}: readPage ${read.toFixed(3)} ms (${result.chars.reading} chars), ` +
      `body.innerText ${plain.toFixed(3)} ms (${result.chars.plain} chars), ratio ${(read / plain).toFixed(1)}`,
  );
}

it('reads the studio and the library compared with a plain innerText read', async () => {
  await measure('studio');
  await page.getByRole('button', { name: '作品库', exact: true }).first().click();
  await page.locator('[aria-current=page]').filter({ hasText: '作品库' }).first().waitFor();
  await measure('library');
});
