// The chat panel's image tray: a screenshot, an image file or the page's own
// images, attached to the next message only.
import { useRef, useState } from 'react';
import { readImageFile } from './encode';
import { readPage } from './page-reading';
import { captureScreen, isCaptureRefusal, screenCaptureAvailable } from './screen-capture';
import { isTrayFile, pageImageMessage, TRAY_ACCEPT, TRAY_MESSAGES, traySummary } from './tray-files';
import './assistant.css';

export interface AttachedPageImage {
  image: string;
  count: number;
}

export interface ImageTrayProps {
  vision: boolean;
  /** A reply is awaited. */
  busy: boolean;
  screenshot: string | null;
  pageImage: AttachedPageImage | null;
  onScreenshot(image: string | null): void;
  onPageImage(value: AttachedPageImage | null): void;
  /** Photos and developed scenes are looked at without asking, for this visit. */
  autoLook: boolean;
  onAutoLookOff(): void;
}

const VISION_NOTE = '每条消息会自动带上页面文字和按钮名称（不含输入框、密码和图片），方便ziv帮你看、帮你点。图片只在你在这里附上后随消息发送。';
const NO_VISION_NOTE = '图片查看等待后端更新；页面文字仍会随消息发送。';
const PRIVACY_NOTE = '图片只随你下一条消息交给助手服务。截图里的隐私文字不会自动遮挡，请先检查。';

export function ImageTray(props: ImageTrayProps) {
  const { vision, busy, screenshot, pageImage } = props;
  const [reading, setReading] = useState<'screen' | 'file' | null>(null);
  const [message, setMessage] = useState('');
  const [userOpen, setUserOpen] = useState(false);
  const run = useRef(0);
  const fileInput = useRef<HTMLInputElement>(null);
  const attached = (screenshot ? 1 : 0) + (pageImage?.count ?? 0);
  const disabled = !vision || busy || reading !== null;

  /** Runs one reading; a newer start makes an older one drop its result. */
  const read = async (kind: 'screen' | 'file', work: () => Promise<string | null>, failure: (error: unknown) => string) => {
    const mine = ++run.current;
    setReading(kind);
    setMessage('');
    try {
      const image = await work();
      if (mine === run.current && image) props.onScreenshot(image);
    } catch (error) {
      if (mine === run.current) setMessage(failure(error));
    } finally {
      if (mine === run.current) setReading(null);
    }
  };

  const takeScreen = () =>
    read('screen', captureScreen, (error) => (isCaptureRefusal(error) ? '' : TRAY_MESSAGES.screenFailed));

  const takeFile = (file: File | undefined) => {
    if (!file) return;
    if (!isTrayFile(file)) return setMessage(TRAY_MESSAGES.wrongFile);
    void read('file', () => readImageFile(file), () => TRAY_MESSAGES.unreadableFile);
  };

  const takePageImages = () => {
    setMessage('');
    try {
      const result = readPage({ images: true });
      const problem = pageImageMessage(result);
      if (problem) return setMessage(problem);
      props.onPageImage({ image: result.image!, count: result.count });
    } catch {
      setMessage(TRAY_MESSAGES.pageImagesTooLarge);
    }
  };

  return (
    <details className="assist-tray" open={attached > 0 || userOpen} onToggle={(event) => setUserOpen(event.currentTarget.open)}>
      <summary>
        <span>ziv会读取当前页面内容</span>
        <span>{traySummary(attached)}</span>
      </summary>
      <p className="assist-tray-note">{vision ? VISION_NOTE : NO_VISION_NOTE}</p>
      <div className="assist-tray-buttons">
        {screenCaptureAvailable() && (
          <button type="button" disabled={disabled} onClick={() => void takeScreen()}>
            {reading === 'screen' ? '正在读取…' : '截取屏幕'}
          </button>
        )}
        <button type="button" disabled={disabled} onClick={() => fileInput.current?.click()}>
          上传图片 / 参考图
        </button>
        <input
          ref={fileInput}
          type="file"
          accept={TRAY_ACCEPT}
          hidden
          onChange={(event) => {
            takeFile(event.currentTarget.files?.[0]);
            event.currentTarget.value = '';
          }}
        />
        <button type="button" disabled={disabled} onClick={takePageImages}>
          附上页面图片
        </button>
      </div>
      {message && (
        <p className="assist-tray-message" role="status">
          {message}
        </p>
      )}
      {(screenshot || pageImage) && (
        <div className="assist-tray-previews">
          {screenshot && (
            <figure>
              <img src={screenshot} alt="待发送截图预览" />
              <button type="button" disabled={busy} onClick={() => props.onScreenshot(null)}>
                移除截图
              </button>
            </figure>
          )}
          {pageImage && (
            <figure>
              <img src={pageImage.image} alt={`待发送的 ${pageImage.count} 张页面图片`} />
              <button type="button" disabled={busy} onClick={() => props.onPageImage(null)}>
                移除页面图片
              </button>
            </figure>
          )}
          <p className="assist-tray-note">{PRIVACY_NOTE}</p>
        </div>
      )}
      {props.autoLook && (
        <p className="assist-tray-note">
          本次访问中，你上传的照片和显影结果ziv会直接看。
          <button type="button" className="assist-tray-link" onClick={props.onAutoLookOff}>
            改回每次先问
          </button>
        </p>
      )}
    </details>
  );
}
