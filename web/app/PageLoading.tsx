// What an on-demand page shows while its code is on the way.
import './page-error.css';
export function PageLoading() {
  return (
    <section className="page-loading" role="status" aria-live="polite">
      <span className="page-loading__spinner" aria-hidden="true" />
      <span>正在载入这一页…</span>
    </section>
  );
}
