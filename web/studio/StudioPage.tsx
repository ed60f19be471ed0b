// Stand-in until the studio page lands.
export function StudioPage() {
  return (
    <section className="page-placeholder">
      <h1>工作室</h1>
    </section>
  );
}
