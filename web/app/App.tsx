export function App() {
  return (
    <main style={{ background: '#F6F4EF', minHeight: '100vh', display: 'grid', placeItems: 'center' }}>
      <h1>Lumora</h1>
    </main>
  );
}
