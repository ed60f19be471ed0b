// The diagnostics panel over everything while the page state says it is open;
// its code is fetched only then.
import { OnDemand, onDemandView } from '../shared/on-demand-view';
import { setDiagnosticsOpen, usePageState } from '../shared/page-store';

const diagnosticsView = onDemandView(() => import('../diagnostics').then((m) => m.DemoCheck));

const close = () => setDiagnosticsOpen(false);

export function DiagnosticsMount() {
  const { diagnosticsOpen } = usePageState();
  if (!diagnosticsOpen) return null;
  return <OnDemand view={diagnosticsView} props={{ onClose: close }} />;
}
