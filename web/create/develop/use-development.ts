// Binds one Development to the page: the real services, the latest inputs
// from compute selection, and the session the page root watches.
import { useEffect, useRef, useState } from 'react';
import { readPhotoFacts } from '../../shared/photo-facts';
import { isAcceptablePhoto, preparePhoto, readPhoto } from '../intake';
import { fetchStatus, submitPhoto, warmUp, type StatusAnswer } from '../../service';
import { Development, type DevelopInputs, type DevelopServices } from './development';
import { createSession, dispatchCompanionMoment } from './companion';

const services: DevelopServices = {
  warmUp: (address) => void warmUp(address),
  submitPhoto,
  fetchStatus: (callId, address) => fetchStatus(callId, address),
  isAcceptablePhoto,
  readPhoto,
  readPhotoFacts,
  preparePhoto,
};

export function useDevelopment(inputs: DevelopInputs, onDone: (answer: StatusAnswer) => Promise<void>): Development {
  const latest = useRef({ inputs, onDone });
  latest.current = { inputs, onDone };
  const [development] = useState(
    () =>
      new Development(services, {
        inputs: () => latest.current.inputs,
        onDone: (answer) => latest.current.onDone(answer),
        onBusyChange: (busy) => createSession.update({ busy }),
        onUploadMoment: (file) => dispatchCompanionMoment({ kind: 'upload', file }),
      }),
  );
  useEffect(
    () => () => {
      development.dispose();
      createSession.update({ busy: false });
    },
    [development],
  );
  return development;
}
