// The 修图 tab: the current work's photo edited in conversation, each version
// exportable and developable into a new scene.
import { useEffect, useRef, useState } from 'react';
import { ORIGINAL_FILE, type CurrentWork } from '../library';
import { currentServiceAddress, fileUrl } from '../service';
import { setPage, useCurrentWork } from '../shared/page-store';
import { UPLOADED_PHOTO_LABEL, usePageImage } from '../shared/page-images';
import { ApiSourcePanel } from './ApiSourcePanel';
import { editCredentials, getApiSource, missingKey, useApiSource } from './api-source';
import { Composer } from './Composer';
import { Conversation } from './Conversation';
import { sendEdit } from './edit-flow';
import { PresetPicker } from './PresetPicker';
import { redevelopFromImage, type DevelopedAnswer } from './redevelop-flow';
import { refreshRetouchFiles } from './refresh-files';
import { retouchKey } from './retouch-state';
import { isBusy, useRetouch } from './store';
import { TEXT } from './texts';
import { TypedHeading } from './TypedHeading';
import './retouch.css';

export interface RetouchPageProps {
  /** The page's completion handler: stores a developed scene as a work and opens the studio. */
  onDevelopDone(answer: DevelopedAnswer): Promise<void>;
}

function NoWork() {
  return (
    <div className="retouch-page">
      <header className="retouch-head">
        <h1 className="retouch-heading">{TEXT.emptyHeading}</h1>
        <p>{TEXT.emptyBody}</p>
      </header>
      <ApiSourcePanel disabled={false} />
      <button type="button" className="retouch-send" onClick={() => setPage('create')}>
        {TEXT.toCreate}
      </button>
    </div>
  );
}

/** Fresh links for the work's versions once per page; the view redraws with them. */
function useRefreshedFiles(work: CurrentWork): void {
  const [, setRound] = useState(0);
  useEffect(() => {
    let live = true;
    void refreshRetouchFiles(work).then((done) => live && done && setRound((n) => n + 1));
    return () => {
      live = false;
    };
  }, [work]);
}

function RetouchView({ work, onDevelopDone }: { work: CurrentWork } & RetouchPageProps) {
  const key = retouchKey(work);
  const state = useRetouch(key);
  const source = useApiSource();
  const main = useRef<HTMLDivElement>(null);
  const address = work.backend_url || currentServiceAddress();
  usePageImage(main, work.offline_original_url || fileUrl(work.job_id, ORIGINAL_FILE, address), UPLOADED_PHOTO_LABEL);
  useRefreshedFiles(work);
  const busy = isBusy(state);
  const blocked = missingKey(source);
  const send = () => {
    const text = state.draft;
    void sendEdit(work, { display: text, prompt: text, pad: state.pad, strength: state.strength, credentials: editCredentials(getApiSource()) });
  };
  const redevelop = (image: string) => {
    void redevelopFromImage(work, image, (answer) => onDevelopDone(answer).catch((e) => console.warn('[修图] 新作品未能存进作品库：', e)));
  };
  return (
    <div className="retouch-page" ref={main}>
      <header className="retouch-head">
        <span className="retouch-eyebrow">{TEXT.eyebrow}</span>
        <TypedHeading text={TEXT.heading} />
        <p>{TEXT.intro}</p>
      </header>
      <ApiSourcePanel disabled={busy} />
      {blocked && <p className="retouch-warning">{TEXT.needKey}</p>}
      <PresetPicker retouchKey={key} strength={state.strength} disabled={busy} />
      <Conversation work={work} address={address} retouchKey={key} state={state} busy={busy} onRedevelop={redevelop} />
      <Composer retouchKey={key} state={state} busy={busy} blocked={blocked} onSend={send} />
    </div>
  );
}

export function RetouchPage({ onDevelopDone }: RetouchPageProps) {
  const work = useCurrentWork<CurrentWork>();
  return work ? <RetouchView work={work} onDevelopDone={onDevelopDone} /> : <NoWork />;
}
