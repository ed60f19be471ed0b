// The 创作 tab: one photo in, a developed scene out.
import { useEffect } from 'react';
import { warmUp, type StatusAnswer } from '../service';
import { ComputePanel } from './compute/ComputePanel';
import { DevSettings } from './compute/DevSettings';
import { ServiceStatusLine } from './compute/ServiceStatusLine';
import { computeChoiceStore } from './compute/compute-choice';
import { engineStatusStore } from './compute/engine-status';
import { isDevelopmentPage, serviceConnectionStore } from './compute/service-connection';
import { isLocalMode, taskAddressFor } from './compute/task-address';
import { createSession } from './develop/companion';
import { DevelopStage } from './develop/DevelopStage';
import { connectCreateToPageRoot } from './develop/page-root';
import { useDevelopment } from './develop/use-development';
import { useStore } from './store';
import './create.css';

connectCreateToPageRoot();

export interface CreatePageProps {
  /** The page root's handler of a developed scene; settles once the work is recorded. */
  onDevelopDone: (answer: StatusAnswer) => Promise<void>;
}

export function CreatePage({ onDevelopDone }: CreatePageProps) {
  const choice = useStore(computeChoiceStore);
  const engine = useStore(engineStatusStore);
  const connection = useStore(serviceConnectionStore);
  const session = useStore(createSession);
  const taskAddress = taskAddressFor(choice, engine, connection.address);
  const local = isLocalMode(taskAddress, choice, engine);
  const development = useDevelopment(
    { serviceAddress: connection.address, taskAddress, choice, engine },
    onDevelopDone,
  );

  useEffect(() => {
    if (!local && taskAddress && connection.health === 'ok') void warmUp(taskAddress);
  }, [local, taskAddress, connection.health]);

  useEffect(() => {
    const photo = session.incoming;
    if (!photo) return;
    createSession.update({ incoming: null });
    void development.start(photo);
  }, [session.incoming, development]);

  return (
    <section className="create-page" aria-labelledby="create-heading">
      <header className="create-head">
        <h1 id="create-heading">从一张照片开始。</h1>
        <p>{local ? '选择一张图片，你的显卡将为它重建三维场景。' : '上传一张图片，云端将为它重建三维场景。'}</p>
      </header>
      {engine.phase !== 'off' && <ComputePanel locked={session.busy} />}
      <ServiceStatusLine local={local} developing={session.busy} />
      <DevelopStage development={development} local={local} />
      {isDevelopmentPage() && <DevSettings developing={session.busy} />}
    </section>
  );
}
