// The conversation: requests, image versions with their actions, notes, and
// the running edit. The list follows its end as entries arrive.
import { useEffect, useRef, useState } from 'react';
import { fileUrl } from '../service';
import type { RetouchWork } from './edit-flow';
import { exportRetouchImage, type ImageSize } from './export-image';
import { clearRetouchChat, setRetouchFields } from './operations';
import { ORIGINAL_IMAGE, versionLabel, versionsOf, type ChatEntry, type RetouchState } from './retouch-state';
import { TEXT, basedOn, versionCount } from './texts';

interface Props {
  work: RetouchWork;
  address: string;
  retouchKey: string;
  state: RetouchState;
  busy: boolean;
  onRedevelop(image: string): void;
}

function exportFailure(e: unknown): string {
  return TEXT.exportFailed + (e instanceof Error && e.message ? e.message : TEXT.exportFailedDefault);
}

interface VersionProps {
  entry: ChatEntry;
  label: string;
  busy: boolean;
  props: Props;
  onShown(): void;
}

function VersionCard({ entry, label, busy, props, onShown }: VersionProps) {
  const image = entry.img!;
  const [size, setSize] = useState<ImageSize | null>(null);
  const [status, setStatus] = useState('');
  const exportIt = async () => {
    setStatus(TEXT.exporting);
    try {
      const result = await exportRetouchImage(props.work, image, size);
      setStatus(result.folder ? TEXT.savedToFolder : TEXT.downloadStarted);
    } catch (e) {
      setStatus(exportFailure(e));
    }
  };
  return (
    <figure className="retouch-version">
      <img
        src={fileUrl(props.work.job_id, image, props.address)}
        alt={label}
        crossOrigin="anonymous"
        onLoad={(e) => {
          setSize({ width: e.currentTarget.naturalWidth, height: e.currentTarget.naturalHeight });
          onShown();
        }}
      />
      <figcaption>
        {entry.text && <p className="retouch-version-note">{entry.text}</p>}
        <span className="retouch-version-label">
          {label}
          {size && ` · ${size.width}×${size.height}`}
        </span>
        <span className="retouch-version-actions">
          <button type="button" onClick={() => void exportIt()} disabled={status === TEXT.exporting}>
            {TEXT.exportImage}
          </button>
          <button type="button" onClick={() => setRetouchFields(props.retouchKey, { base: image })}>
            {TEXT.quote}
          </button>
          <button type="button" className="retouch-redevelop" disabled={busy} onClick={() => props.onRedevelop(image)}>
            {TEXT.redevelop}
          </button>
          {status && (
            <span className="retouch-export-status" role="status">
              {status}
            </span>
          )}
        </span>
      </figcaption>
    </figure>
  );
}

// Failures stored by an earlier page were announced then; only new ones alert.
const pageOpened = Date.now();
const announced = (entry: ChatEntry) => entry.failed && entry.at >= pageOpened;

function Entry({ entry, versions, props, onShown }: { entry: ChatEntry; versions: string[]; props: Props; onShown(): void }) {
  if (entry.role === 'user') {
    return (
      <li className="retouch-entry retouch-user">
        {entry.ref && <span className="retouch-ref">{basedOn(versionLabel(versions, entry.ref))}</span>}
        <p>{entry.text}</p>
        {entry.interrupted && <p className="retouch-interrupted">{TEXT.interrupted}</p>}
      </li>
    );
  }
  if (entry.img) {
    return (
      <li className="retouch-entry retouch-ai">
        <VersionCard entry={entry} label={versionLabel(versions, entry.img)} busy={props.busy} props={props} onShown={onShown} />
      </li>
    );
  }
  return (
    <li className="retouch-entry retouch-ai retouch-note" data-failed={entry.failed || undefined} role={announced(entry) ? 'alert' : undefined}>
      {entry.text}
    </li>
  );
}

export function Conversation(props: Props) {
  const { state, retouchKey, busy } = props;
  const versions = versionsOf(state.chat);
  const list = useRef<HTMLOListElement>(null);
  const toEnd = () => {
    const element = list.current;
    if (element) element.scrollTop = element.scrollHeight;
  };
  useEffect(toEnd, [retouchKey, state.chat.length, state.editing]);
  const newest = versions.at(-1);
  return (
    <section className="retouch-card retouch-chat">
      <div className="retouch-chat-head">
        <button type="button" onClick={() => setRetouchFields(retouchKey, { base: ORIGINAL_IMAGE })}>
          {TEXT.quoteOriginal}
        </button>
        {versions.length > 0 && <span className="retouch-quiet">{versionCount(versions.length)}</span>}
        {state.chat.length > 0 && (
          <button type="button" className="retouch-link" disabled={busy} onClick={() => clearRetouchChat(retouchKey)}>
            {TEXT.clearChat}
          </button>
        )}
      </div>
      <ol className="retouch-list" ref={list}>
        {state.chat.map((entry, i) => (
          // the newest version grows the list once its image arrives
          <Entry key={entry.id || i} entry={entry} versions={versions} props={props} onShown={entry.img === newest ? toEnd : () => undefined} />
        ))}
        {state.editing && (
          <li className="retouch-entry retouch-ai retouch-working">
            <span className="retouch-spinner" aria-hidden="true" />
            {TEXT.editingNote}
          </li>
        )}
        {state.chat.length === 0 && !state.editing && <li className="retouch-empty">{TEXT.emptyChat}</li>}
      </ol>
    </section>
  );
}
