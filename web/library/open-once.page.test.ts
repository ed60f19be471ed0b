// Opening works from the library page in Chromium: one open at a time.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { testPhoto } from './testing/develop';
import { openLibraryHarness, type LibraryPage } from './testing/harness-page';

let harness: LibraryPage;

beforeAll(async () => {
  harness = await openLibraryHarness();
  const photo = testPhoto();
  const scene = Buffer.alloc(2048, 7);
  harness.origin.route('GET', '/file/*', (req, res) => {
    const body = req.url?.endsWith('/original.jpg') ? photo : scene;
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': String(body.length) }).end(body);
  });
});

afterAll(() => harness?.close());

const rootState = async () => JSON.parse((await harness.page.locator('#root-state').textContent()) ?? '{}');

it('two quick clicks on 打开 of two cards open only the first', async () => {
  const { page } = harness;
  for (const job of ['a', 'b']) {
    const work = { job_id: job, ply_file: `scene_${job}.ply`, backend_url: harness.url.replace(/\/$/, '') };
    await page.evaluate((w) => (window as any).lumoraLibrary.saveWork(w), work);
  }
  await page.getByRole('radio', { name: '网格' }).click();
  const buttons = page.locator('.work-card .library-button--primary');
  await expect.poll(() => buttons.count(), { timeout: 30_000 }).toBe(2);
  const first = await page.locator('.work-card').first().getAttribute('data-work-id');
  // Both clicks land before React can re-render and disable the buttons.
  await page.evaluate(() => {
    const [a, b] = document.querySelectorAll<HTMLButtonElement>('.work-card .library-button--primary');
    a.click();
    b.click();
  });
  await expect.poll(async () => (await rootState()).page, { timeout: 30_000 }).toBe('studio');
  expect((await rootState()).work.id).toBe(first);
});
