// The diagnostics panel over everything while the page state says it is open;
// its code is fetched only then.
import { lazy, Suspense } from 'react';
import { setDiagnosticsOpen, usePageState } from '../shared/page-store';

const DemoCheck = lazy(() => import('../diagnostics').then((m) => ({ default: m.DemoCheck })));

const close = () => setDiagnosticsOpen(false);

export function DiagnosticsMount() {
  const { diagnosticsOpen } = usePageState();
  if (!diagnosticsOpen) return null;
  return (
    <Suspense fallback={null}>
      <DemoCheck onClose={close} />
    </Suspense>
  );
}
