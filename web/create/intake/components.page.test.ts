// The drop zone and the facts list rendered by React in Chromium.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarnessPage, type HarnessPage } from '../../testing/service-page';
import { buildTiff, jpegWithExif } from '../../shared/photo-facts/exif-fixtures';

let harness: HarnessPage;

beforeAll(async () => {
  harness = await openHarnessPage();
});
afterAll(() => harness?.close());

describe('PhotoDropZone', () => {
  it('keeps the drag look over child elements and hands over the first dropped file', async () => {
    const seen = await harness.page.evaluate(async () => {
      const { react, intake } = window.lumora;
      const host = document.body.appendChild(document.createElement('div'));
      const picked: string[] = [];
      const root = react.createRoot(host);
      // A second zone in the same root is a marker: drag updates render in a later task, and once the
      // marker shows the look of a drag sent after them, every earlier update of the same kind is rendered.
      const zones = react.createElement(
        'div',
        null,
        react.createElement(intake.PhotoDropZone, { onFile: (file: File) => picked.push(file.name) }),
        react.createElement(intake.PhotoDropZone, { onFile: () => undefined }),
      );
      react.flushSync(() => root.render(zones));
      const [zone, marker] = host.querySelectorAll('label');
      const titleOf = (label: Element) => label.querySelector('span')!.textContent;
      const title = () => titleOf(zone);
      const until = (done: () => boolean) =>
        new Promise<void>((resolve) => {
          if (done()) return resolve();
          const watch = new MutationObserver(() => done() && (watch.disconnect(), resolve()));
          watch.observe(host, { subtree: true, childList: true, characterData: true });
        });
      const send = (target: Element, type: string, files: File[] = []) => {
        const data = new DataTransfer();
        for (const file of files) data.items.add(file);
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
      };
      const fire = async (target: Element, type: string, files: File[] = []) => {
        send(target, type, files);
        send(marker, 'dragenter');
        await until(() => titleOf(marker) === '松手即可显影');
        send(marker, 'dragleave');
        await until(() => titleOf(marker) === '拖拽照片到这里');
      };
      const texts: Array<string | null> = [title()];
      await fire(zone, 'dragenter');
      await fire(zone.querySelector('span')!, 'dragenter');
      await fire(zone, 'dragleave');
      texts.push(title(), zone.querySelectorAll('span')[1].textContent);
      await fire(zone, 'drop', [new File(['a'], 'first.jpg'), new File(['b'], 'second.jpg')]);
      texts.push(title());
      root.unmount();
      return { texts, picked };
    });
    expect(seen.texts).toEqual(['拖拽照片到这里', '松手即可显影', '松开鼠标，上传并开始重建', '拖拽照片到这里']);
    expect(seen.picked).toEqual(['first.jpg']);
  });
});

describe('PhotoFactsList', () => {
  it('reads the facts of a work once, stores them and shows the rows', async () => {
    const file = jpegWithExif(
      buildTiff({
        ifd0: { 271: { ascii: 'Canon' }, 272: { ascii: 'Canon EOS R5' } },
        exif: { 36867: { ascii: '2024:05:01 18:30:00' }, 37386: { rational: [[50, 1]] }, 33437: { rational: [[18, 10]] }, 33434: { rational: [[1, 100]] }, 34855: { short: [200] } },
      }),
    );
    const result = await harness.page.evaluate(async (bytes) => {
      const { react, photoFacts } = window.lumora;
      const host = document.body.appendChild(document.createElement('div'));
      const saved: unknown[] = [];
      const root = react.createRoot(host);
      root.render(
        react.createElement(photoFacts.PhotoFactsList, {
          work: { id: 'w1' },
          loadOriginal: async () => new Blob([new Uint8Array(bytes)], { type: 'image/jpeg' }),
          savePhoto: (_id: string, photo: unknown) => void saved.push(photo),
        }),
      );
      while (!host.querySelector('dl')) await new Promise((r) => setTimeout(r, 20));
      const rows = [...host.querySelectorAll('dt')].map((dt) => `${dt.textContent}=${dt.nextElementSibling?.textContent}`);
      root.unmount();
      return { rows, saved };
    }, Array.from(file));
    expect(result.rows).toEqual(['拍摄时间=2024-05-01 18:30', '器材=Canon EOS R5', '参数=50mm · f/1.8 · 1/100s · ISO 200']);
    expect(result.saved).toEqual([{ taken: '2024-05-01 18:30', make: 'Canon', model: 'Canon EOS R5', focal: 50, fNumber: 1.8, exposure: 0.01, iso: 200 }]);
  });
});
