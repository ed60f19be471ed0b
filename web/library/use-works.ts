// The works list as React state, reloaded on every library change.
import { useEffect, useState } from 'react';
import { listWorks, subscribeWorks } from './store';
import type { WorkRecord } from './work-record';

export interface WorksState {
  works: WorkRecord[];
  loading: boolean;
  failed: boolean;
}

export function useWorks(): WorksState {
  const [state, setState] = useState<WorksState>({ works: [], loading: true, failed: false });
  useEffect(() => {
    let run = 0;
    const load = () => {
      const number = ++run;
      listWorks().then(
        (works) => number === run && setState({ works, loading: false, failed: false }),
        () => number === run && setState((s) => ({ ...s, loading: false, failed: true })),
      );
    };
    load();
    const unsubscribe = subscribeWorks(load);
    return () => {
      run = -1;
      unsubscribe();
    };
  }, []);
  return state;
}
